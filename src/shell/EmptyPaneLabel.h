// The text a pane shows while it has nothing to show: centred, wrapped, in light grey.
#pragma once

#include <QLabel>

QLabel *emptyPaneLabel(const QString &text, QWidget *parent);
