// The project card: one project of the project list with its rounded picture, editable name,
// length, output size and creation time, a folder icon and a delete badge. Three independent
// looks: chosen (the list's selection), applied (the open project) and deletable (the pointer is
// over the badge). The card turns clicks, keys and name edits into requests to its delegate, the
// project list; it never changes the store itself.
//
// Main thread only.
#pragma once

#include "platform/ui/Accessibility.h"
#include "shell/ProjectInfoItem.h"

#include <QImage>
#include <QLineEdit>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class ProjectInfoViewController;

// The list's side of a card; every request is optional.
class ProjectInfoViewControllerDelegate
{
public:
    virtual ~ProjectInfoViewControllerDelegate() = default;
    virtual void chooseProjectInfoFrom(ProjectInfoViewController *card) { (void)card; }
    virtual void openPorjectInfoFrom(ProjectInfoViewController *card) { (void)card; }
    virtual void deleteProjectInfoFrom(ProjectInfoViewController *card) { (void)card; }
    virtual void becomeDeletableFrom(ProjectInfoViewController *card) { (void)card; }
    // Whether the card may take the name; without a delegate the answer is no.
    virtual bool shouldSetProjectNameFrom(const QString &name, ProjectInfoViewController *card)
    {
        (void)name;
        (void)card;
        return false;
    }
    // The card's record has a new name (set by the delegate's store).
    virtual void didUpdateProjectName(const QString &name, ProjectInfoViewController *card)
    {
        (void)name;
        (void)card;
    }
};

// The cached card backgrounds: each function keeps its last picture and hands it out again for
// an equal size and radius (all cards of a list have one size).
QImage backChoosenImage(double width, double height, double radius);
QImage backUnchoosenImage(double width, double height, double radius);
QImage backMaskImage(double width, double height, double radius);

// The card's background view: background, icon, outline and picture. Screen readers see it as
// an item of the project list named by its project, selected while chosen, described as open
// while applied.
class ProjectInfoView : public QWidget, public kv::ui::AccessibleControls
{
public:
    explicit ProjectInfoView(ProjectInfoViewController *controller, QWidget *parent);
    void makeViewChoosenOrNot(bool chosen);
    void makeViewAppliedOrNot(bool applied);
    bool isChoosen() const { return bIsChoosen; }
    bool isApplied() const { return bIsApplied; }

    QAccessible::Role accessibleRole() const override { return QAccessible::ListItem; }
    QString accessibleText(QAccessible::Text t) const override;
    std::optional<bool> accessibleSelected() const override { return bIsChoosen; }

    double dBackRadius = 6;
    double dPreviewRadius = 4;
    QRectF rctTypeFrame;
    QRectF rctPreviewFrame;
    QImage imgTypeImage;
    QImage imgPreviewImage;
    QImage imgMaskedImage;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ProjectInfoViewController *controller_;
    bool bIsChoosen = false;
    bool bIsApplied = false;
};

// The delete badge: dark, highlighted while the pointer is over it.
class ProjectDeleteView : public QWidget
{
public:
    explicit ProjectDeleteView(ProjectInfoViewController *controller, QWidget *parent);
    void makeViewDeletableOrNot(bool deletable);
    bool isDeletable() const { return bIsMouseEntered; }
    QImage imgDeleteHighlight;
    QImage imgDeleteDarkness;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    ProjectInfoViewController *controller_;
    bool bIsMouseEntered = false;
};

// The editable name: a click chooses the card first; editing ends in a rename request.
class ProjectTextField : public QLineEdit
{
public:
    explicit ProjectTextField(ProjectInfoViewController *controller, QWidget *parent);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ProjectInfoViewController *controller_;
};

class ProjectInfoViewController : public QWidget
{
public:
    static constexpr int kCardHeight = 86;

    explicit ProjectInfoViewController(QWidget *parent = nullptr);

    void setDelegate(ProjectInfoViewControllerDelegate *delegate) { oDelegate = delegate; }
    ProjectInfoViewControllerDelegate *delegate() const { return oDelegate; }

    // Keeps the record and fills icon, name, length, size and date.
    void updateInterfaceWith(const std::shared_ptr<ProjectInfoItem> &record);
    // Gives the card its picture and prepares the fitted, rounded version once.
    void updatePreviewImage(const QImage &image);
    // The picture fitted to fill a W x H box (centred, overflow cut) and rounded.
    static QImage roundedPreview(const QImage &image, const QSize &box, double radius);
    // Whether the card shows that record (equal creation strings).
    bool isRelatedTo(const ProjectInfoItem *record) const;
    const std::shared_ptr<ProjectInfoItem> &projectInfo() const { return oProjectInfo; }

    void getChoosen() { vProjectInfoView->makeViewChoosenOrNot(true); }
    void loseChoosen() { vProjectInfoView->makeViewChoosenOrNot(false); }
    bool isChoosen() const { return vProjectInfoView->isChoosen(); }
    void getApplied() { vProjectInfoView->makeViewAppliedOrNot(true); }
    void loseApplied() { vProjectInfoView->makeViewAppliedOrNot(false); }
    bool isApplied() const { return vProjectInfoView->isApplied(); }
    void loseDeletable() { vDeleteBackView->makeViewDeletableOrNot(false); }
    bool isDeletable() const { return vDeleteBackView->isDeletable(); }

    // The card's fields and texts, for the list and the tests.
    ProjectTextField *nameField() const { return edtInfoName; }
    QString lengthText() const;
    QString sizeText() const;
    QString dateText() const;
    ProjectInfoView *infoView() const { return vProjectInfoView; }
    ProjectDeleteView *deleteView() const { return vDeleteBackView; }

    // The views' requests.
    void chooseProjectInfoView();
    void openProjectInfoView();
    void deleteProjectInfoView();
    void didBecomeDeletable();
    void chooseProjectTextField() { chooseProjectInfoView(); }
    void nameEditingBegan();
    void nameEditingEnded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutParts();

    ProjectTextField *edtInfoName;
    QLabel *tldInfoLength;
    QLabel *tldInfoSize;
    QLabel *tldInfoDate;
    ProjectInfoView *vProjectInfoView;
    ProjectDeleteView *vDeleteBackView;
    std::shared_ptr<ProjectInfoItem> oProjectInfo;
    std::optional<QString> strTempString;
    ProjectInfoViewControllerDelegate *oDelegate = nullptr;
};
