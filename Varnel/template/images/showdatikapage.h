#pragma once
// ShowDatikaPage: one thumbnail of the template image list: the page number
// ("第%1张"), the page image stretched to the thumbnail, and a delete
// button. A click on the picture opens the page in the image viewer; the
// delete button asks the image list to delete the page.
//
// GUI thread only.
#include "lookdtika.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class CustomerQlabel;
class QLabel;
class QPushButton;

class ShowDatikaPage : public QWidget {
    Q_OBJECT
public:
    // number counts from 1; parent is the image list.
    ShowDatikaPage(int number, const QString& path, QWidget* parent = nullptr);

    // Shows the number and the picture (none for an empty or unreadable path).
    void showImg();
    // Clears the picture.
    void clearImg();
    int number() const { return pageNumber; }
    QString path() const { return imgPath; }
    QLabel* numberLabel() const { return label; }
    CustomerQlabel* pictureLabel() const { return label_2; }
    QPushButton* deleteButton() const { return pushButton_del; }
    lookDtika* viewer() const { return viewer_; }

public slots:
    // Asks the image list to delete page number - 1.
    void delSelf();
    // Opens the viewer, replacing one opened earlier from this thumbnail.
    void clickedLabel();

private:
    QLabel* label = nullptr;
    CustomerQlabel* label_2 = nullptr;
    QPushButton* pushButton_del = nullptr;
    int pageNumber;
    QString imgPath;
    QPointer<lookDtika> viewer_;
};
