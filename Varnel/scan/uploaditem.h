#pragma once
// uploadItem: the tile of one scan batch on the upload console: the batch
// number on a folder picture, the uploaded and failed counts and a bar of
// uploaded-or-failed papers over the papers to upload. A click on the picture
// asks the scanning window for the batch's upload results. The setters only
// store; updateValue shows the stored counts. GUI thread only.
#include "storerecords.h"

#include <QWidget>

namespace Ui {
class uploadItem;
}

class uploadItem : public QWidget {
    Q_OBJECT
public:
    // The console that builds the tile connects getUploadDataByPiciID.
    uploadItem(int batch, int subject, int uploaded, int total, int failed, QWidget* parent = nullptr);
    ~uploadItem() override;

    int getPiciID() const { return batch; }
    int getSubjectID() const { return subject; }
    int getUploadNum() const { return uploaded; }
    int getTotalNum() const { return total; }
    int getFailNum() const { return failed; }
    void setUploadNum(int count) { uploaded = count; }
    void setTotalNum(int count) { total = count; }
    void setFailNum(int count) { failed = count; }
    // Shows the stored counts again.
    void updateValue();
    // The state a click asks for: 0 nothing uploaded, 3 all uploaded, 2 some.
    DATABASE_STATE detailState() const;

signals:
    void getUploadDataByPiciID(int batch, int subject, DATABASE_STATE state);

public slots:
    void getDetailData();

private:
    void showCounts();
    void logCounts();

    Ui::uploadItem* ui = nullptr;
    int batch = 0;
    int subject = 0;
    int uploaded = 0;
    int total = 0;
    int failed = 0;
};
