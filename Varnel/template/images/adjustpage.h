#pragma once
// AdjustPage: the levelling step of the template wizard. The teacher turns
// each sample page by 1 degree, 90 degrees or a typed angle until its
// printed lines run level with the grid of the page view. Every turn is
// applied afresh to the untouched copy: the page keeps each image's total
// turn and has the recognition engine write the untouched copy, turned by
// that total, over the working copy. After each change it reports the page
// (imgChange) so that the template model takes the new file.
//
// GUI thread only.
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class ImgRotateView;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class AdjustPage : public QWidget {
    Q_OBJECT
public:
    // The engine call that turns an image: source, destination, automatic
    // detection, angle; 0 when the destination was written.
    using Rotator = std::function<unsigned char(const std::string&, const std::string&, bool, float)>;

    // Empties the working-copy folder of the program folder.
    explicit AdjustPage(QWidget* parent = nullptr);

    // Untouched copies, then working copies, in page order. Turns of pages
    // still listed stay; new pages start level.
    void setImgList(const QStringList& originals, const QStringList& levelled);
    // Rebuilds the thumbnail list from the working copies and shows page 0.
    void initPageList();
    QStringList getImgList() const { return levelledPaths; }
    QStringList getOriginalList() const { return originalPaths; }
    // Clears the picture of the page view.
    void resetView();
    // Drops page n from both lists, the turn table and the thumbnail list.
    void delPage(int n);
    ImgRotateView* getView() const { return view; }
    // The total turn of page i in degrees, clockwise positive, within [0, 360).
    int turnOf(int i) const;
    // The folder the working copies go to.
    static QString levelledFolder();
    // For tests and benchmarks: the engine call in place of the engine's own.
    void setRotator(Rotator r) { rotator = std::move(r); }

    QLineEdit* angleEdit() const { return lineEdit_xuanzhuanjiaodu_2; }
    QListWidget* pageList() const { return listWidget; }

signals:
    void imgChange(int id, QString path);

public slots:
    void listViewChange(int i);
    int curImgIndex() { return currentIndex; }
    void setCurImgIndex(int index) { currentIndex = index; }
    void leftRotate1();
    void rightRotate1();
    void leftRotate90();
    void rightRotate90();
    void original2();
    void savestabuyEditinfo();

private:
    void buildForm();
    // Adds `degrees` to the shown page's turn and has the engine redo it.
    void turnBy(int degrees);
    // The list's picture of page r from its working copy as it now is.
    void refreshThumbnail(int r);

    QLabel* label_2 = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_5 = nullptr;
    QLabel* label_6 = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label = nullptr;
    QLineEdit* lineEdit_xuanzhuanjiaodu_2 = nullptr;
    QPushButton* pushButton_leftRotate1 = nullptr;
    QPushButton* pushButton_rightRotate1 = nullptr;
    QPushButton* pushButton_leftRotate90 = nullptr;
    QPushButton* pushButton_rightRotate90 = nullptr;
    QPushButton* pushButton_zoomIn = nullptr;
    QPushButton* pushButton_zoomOut = nullptr;
    QPushButton* pushButton_original1 = nullptr;
    QPushButton* pushButton_original2 = nullptr;
    ImgRotateView* view = nullptr;
    QListWidget* listWidget = nullptr;

    int currentIndex = 0;
    QStringList levelledPaths;
    QStringList originalPaths;
    // One entry per listed page, kept within [0, 360): the engine turns a
    // whole multiple of 90 only below a full circle.
    std::vector<int> turns;
    Rotator rotator;
};
