#pragma once
// What the subject-label step (4) and the other-settings step (6) of the
// template wizard share: one design built twice. A tool bar across the top
// (hint, zoom buttons, five checkable tool buttons), the step's region view
// at the lower left and the page thumbnails at the right. The page keeps no
// template data: every framed region goes through the view into the
// window's SchemaModel. The page picks the view's tool, forwards the zoom
// buttons, keeps the thumbnail list and ties its rows to the view's pages.
//
// GUI thread only.
#include <QStringList>
#include <QWidget>

#include <array>

class QListWidget;
class QPushButton;
class QToolButton;
class RegionView;

class MarkStepPage : public QWidget {
    Q_OBJECT
public:
    // The element types the tool buttons give the view, in button order:
    // absent mark, locating (or subject) point, cross, locating area,
    // sensitive area.
    static constexpr std::array<int, 5> kToolTypes{{7, 1, 2, 3, 4}};

    void setImgList(const QStringList& paths) { images = paths; }
    QStringList imgList() const { return images; }
    // Rebuilds the thumbnails from the stored paths and makes row 0 current.
    void initPageList();
    // n >= 0 removes path n and thumbnail row n.
    void delPage(int n);
    // Clears the picture the view shows, so that a step entered again shows
    // nothing stale until its page is selected.
    void resetView();
    QListWidget* pageList() const { return list; }
    QToolButton* toolButton(int n) const { return tools[size_t(n)]; }

public slots:
    void switchQuekao() { switchTool(0); }
    void switchDingweidian() { switchTool(1); }
    void switchJiaochadian() { switchTool(2); }
    void switchDingweiqu() { switchTool(3); }
    void switchMinganQu() { switchTool(4); }

protected:
    explicit MarkStepPage(QWidget* parent);
    // Wires the form's widgets: the list to the view's pages, the zoom
    // buttons to the view's zoom, the tool buttons to the five slots.
    void wire(RegionView* view, QListWidget* pages, const std::array<QToolButton*, 5>& toolButtons,
              QPushButton* zoomOut, QPushButton* zoomIn, QPushButton* natural);
    // Checks tool n, unchecks the other four (hidden ones too) and gives the
    // view its element type; the view ignores a type it already has.
    void switchTool(int n);

    RegionView* regionView = nullptr;

private:
    QStringList images;
    QListWidget* list = nullptr;
    std::array<QToolButton*, 5> tools{};
};
