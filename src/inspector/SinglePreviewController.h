// The single-template picker of the motion, transition, slideshow and title template panels:
// a pop-up listing the templates of one type and a tile showing the chosen one. Choosing a
// template reports its "QuartzName" to the panel, which passes it on to be applied; the picker
// never changes a record itself.
//
// SinglePreviewMenu is the picker's list and choice without widgets; SinglePreviewController
// shows it (pop-up and tile).
#pragma once

#include <QComboBox>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QuartzItem;
class QuartzPreviewController;
class QuartzPreviewView;
class RenderController;

class SinglePreviewMenu {
public:
    static inline const QString kCustomName = QStringLiteral("Custom.qtz");
    static inline const QString kCustomTitle = QStringLiteral("Custom");

    struct Entry {
        QString quartzName; // file name with extension, the template's key
        QImage thumbnail;
        double bestDuration = 0;
    };

    void setEntries(QList<Entry> entries);
    const QList<Entry> &entries() const { return entries_; }
    int count() const { return int(entries_.size()); }

    // The pop-up's item titles: the names without extension, then "Custom" while present.
    QStringList itemTitles() const;
    bool hasCustomItem() const { return hasCustomItem_; }
    // The selected pop-up item and the template the tile shows; -1 for none.
    int selectedIndex() const { return selectedIndex_; }
    int shownIndex() const { return shownIndex_; }
    bool isCustomLook() const { return customLook_; }

    // Shows the template of that exact name. "Custom.qtz" adds (once) and selects the
    // "Custom" item and turns the "NONE" look on; a name that is neither in the list nor
    // "Custom.qtz" shows no template and selects nothing, so a stale choice is never shown.
    void updateWithTitle(const QString &name);
    // Shows the first template (after set-up).
    void showFirst();
    // The user chose pop-up item `index`: a template is shown, the "Custom" item goes and the
    // template's name is answered for reporting. The "Custom" item (or an index past the list)
    // reports nothing and leaves the picker as it is.
    std::optional<QString> choose(int index);

    static QString nameWithoutExtension(const QString &quartzName);

private:
    void show(int index);

    QList<Entry> entries_;
    bool hasCustomItem_ = false;
    bool customLook_ = false;
    int selectedIndex_ = -1;
    int shownIndex_ = -1;
};

// What the picker reports to its panel. Optional.
class SinglePreviewControllerDelegate {
public:
    virtual ~SinglePreviewControllerDelegate() = default;
    virtual void previewItemDidChangedToNewTitle(const QString &name) {}
};

class SinglePreviewPopUp;

class SinglePreviewController : public QWidget {
public:
    static constexpr QSize kMenuPictureSize{68, 51};

    explicit SinglePreviewController(QWidget *parent = nullptr);

    void setODelegate(SinglePreviewControllerDelegate *delegate) { oDelegate_ = delegate; }
    // The template browser: the list comes from its library and the tile's live preview from
    // its renderer (not owned; set before set-up).
    void setOQuartzPreviewController(QuartzPreviewController *browser);
    // A library alone (no live preview), for a picker without a browser.
    void setORenderController(std::shared_ptr<const RenderController> controller);
    // Builds the list of that type (0 slideshow, 1 motion, 3 transition, 4 text) and shows the
    // first template; nothing without a library.
    void setupWithQuartzType(int type);
    void updateWithTitle(const QString &name);
    // The user's choice of pop-up item `index`.
    void quartzItemDidChange(int index);

    const SinglePreviewMenu &menu() const { return menu_; }
    QComboBox *ppBtnQuartzItems() const;
    QuartzPreviewView *vQuartzPreviewView() const { return tile_; }
    int quartzType() const { return quartzType_; }
    // The 68 x 51 picture of a template in the open menu.
    static QImage menuPicture(const QImage &thumbnail);
    // Places the pop-up and the tile in a picker of that size.
    void layoutIn(const QSize &size);

private:
    void refresh();
    void showOnTile(int index);

    SinglePreviewMenu menu_;
    std::shared_ptr<const RenderController> oRenderController_;
    QuartzPreviewController *oQuartzPreviewController_ = nullptr;
    int quartzType_ = -1;
    SinglePreviewPopUp *popUp_ = nullptr;
    QWidget *tileBack_ = nullptr;
    QuartzPreviewView *tile_ = nullptr;
    SinglePreviewControllerDelegate *oDelegate_ = nullptr;
};
