// The project list: a vertical, scrolling column of project cards, one per listed project,
// newest at the top, in rows 86 points high (ten cards make a document 860 high). It rebuilds
// and reuses its cards when the project store reports a change, animates them into place, keeps
// the chosen card and turns the cards' requests into the store's open, delete and rename.
//
// Deleting asks first (the store's alert); a refused name is answered with the store's reason.
// Main thread only.
#pragma once

#include "shell/ProjectInfoViewController.h"
#include "shell/ProjectStore.h"

#include <QList>
#include <QWidget>

class QParallelAnimationGroup;
class QPushButton;
class QScrollArea;

inline const QString kNotificationNewProject = QStringLiteral("NotificationNewProject");

class ProjectInfoSetViewController : public QWidget, public ProjectStoreListener, public ProjectInfoViewControllerDelegate
{
public:
    static constexpr int kRowHeight = ProjectInfoViewController::kCardHeight;
    static constexpr int kAnimationMilliseconds = 300;
    static constexpr int kButtonBarHeight = 32;

    explicit ProjectInfoSetViewController(QWidget *parent = nullptr);
    ~ProjectInfoSetViewController() override;

    // The store is the data source and the delegate; the list becomes its listener.
    void setProjectStore(ProjectStore *store);

    // --- the store's reports ----------------------------------------------------------------
    void reloadProjectInfosWithAnimation(bool animated) override;
    void appliedProjectChanged(const ProjectInfoItem *item) override;
    void updateProjectInfoAtIndex(qint64 index) override;

    ProjectInfoViewController *projectInfoViewControllerOfItem(const ProjectInfoItem *record) const;
    bool isAnyProjectInfoChoosen() const;
    void chooseAppliedProjection();
    ProjectInfoViewController *oCurrentViewController() const { return oCurrentViewController_; }
    const QList<ProjectInfoViewController *> &cards() const { return mtAryViewControllers; }
    QScrollArea *scrollArea() const { return sclProjectInfoViews; }
    QWidget *documentView() const { return vInfoDocumentView; }
    bool isAnimating() const { return oViewsAnimation != nullptr; }
    // Ends a running move at once, every card at its end frame.
    void finishAnimation();

    // --- the buttons' actions -------------------------------------------------------------
    void newProject();
    void openProject();

    // --- the cards' requests --------------------------------------------------------------
    void chooseProjectInfoFrom(ProjectInfoViewController *card) override;
    void openPorjectInfoFrom(ProjectInfoViewController *card) override;
    void deleteProjectInfoFrom(ProjectInfoViewController *card) override;
    void becomeDeletableFrom(ProjectInfoViewController *card) override;
    bool shouldSetProjectNameFrom(const QString &name, ProjectInfoViewController *card) override;
    void didUpdateProjectName(const QString &name, ProjectInfoViewController *card) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void arrangeWithAnimation(bool animated);

    QScrollArea *sclProjectInfoViews;
    QWidget *vInfoDocumentView;
    QPushButton *newButton_;
    QPushButton *openButton_;
    QList<ProjectInfoViewController *> mtAryViewControllers;
    QParallelAnimationGroup *oViewsAnimation = nullptr;
    bool bIsFirstVisible = false;
    ProjectInfoViewController *oCurrentViewController_ = nullptr;
    ProjectStore *store_ = nullptr;
};
