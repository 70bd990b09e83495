/*
 * Makes a new styled label per call; a given parent owns and deletes it.
 */
#include "shell/EmptyPaneLabel.h"

QLabel *emptyPaneLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #b7b7b7"));
    return label;
}
