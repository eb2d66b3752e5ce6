#pragma once
// Step 1 of the template wizard. FirstPage: the notice that no sample image
// has been loaded yet. ImgListPage: the loaded pages as numbered thumbnails
// in rows of four, from which the teacher opens a page in the image viewer
// or deletes it (with confirmation; the wizard then drops the page
// everywhere through delPage). Its construction empties the folder of the
// untouched copies.
//
// GUI thread only.
#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;
class ShowDatikaPage;

class FirstPage : public QWidget {
    Q_OBJECT
public:
    explicit FirstPage(QWidget* parent = nullptr);
};

class ImgListPage : public QWidget {
    Q_OBJECT
public:
    explicit ImgListPage(QWidget* parent = nullptr);

    void setImgList(const QStringList& paths) { imgPaths = paths; }
    QStringList getImgList() const { return imgPaths; }
    QList<ShowDatikaPage*> getThumbnails() const { return thumbnails; }
    // Takes a thumbnail made with this page as its parent.
    void addPage(ShowDatikaPage* page);
    // Places the thumbnails in rows of four, at the sizes taken at the first layout.
    void layoutPages();
    // Every thumbnail loads its picture and number again.
    void refreshPages();
    // Clears the picture of every thumbnail.
    void resetView();
    // Asks, then drops page a, renumbers the rest and emits delPage(a).
    void removePage(int a);
    // The folder the untouched copies go to.
    static QString originalFolder();

signals:
    void delPage(int);

private:
    QList<ShowDatikaPage*> thumbnails;
    QStringList imgPaths;
    QLabel* headLabel = nullptr;
    // Read at the first layout and kept: the page grows, the thumbnails do not.
    bool sized = false;
    int pageW = 0, pageH = 0, thumbW = 0, thumbH = 0, headH = 0;
};
