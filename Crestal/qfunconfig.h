#pragma once
// The functions (menu flags) the marking server grants the signed-in user,
// fetched by one request through the shared network manager. One object per
// process (getInstance); GUI thread only.
#include "crestal_api.h"

#include <QObject>
#include <QStringList>

class CRESTAL_API QFunConfig : public QObject {
    Q_OBJECT
public:
    static QFunConfig* getInstance();
    explicit QFunConfig(QObject* parent = nullptr);

    // Asks the server again; not loaded until a good reply arrives.
    void load();
    bool isLoadSuccess() const { return loadSuccess; }
    // Granted: loaded, and `flag` is one of the flags (exact, case-sensitive).
    bool isExsit(const QString& flag) const;

public slots:
    void finished_load();

private:
    static QFunConfig* _instance;
    bool loadSuccess = false;
    QStringList menuFlags;
};
