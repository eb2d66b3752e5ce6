#pragma once
// The settings every program of the suite needs before it opens a window,
// loaded once by loadConfig on the GUI thread at start-up and only read after
// that, and the one network access manager of the process.
#include "crestal_api.h"

#include <QObject>
#include <QString>

class QNetworkAccessManager;

class CRESTAL_API QApplicationConfig : public QObject {
    Q_OBJECT
public:
    // Fills every static below from `dir`/config.ini (the program's folder,
    // "/" separators, no trailing one) and the per-user config.ini, and writes
    // the scan-data folder back to the per-user file. Always returns true:
    // missing files and keys fall back to their defaults.
    static bool loadConfig(QString dir);

    static QString server_address;
    static QString server_address_login;
    static QString server_address_quorvex;
    static QString version_num;
    static QString app_data_path;
    static QString app_scan_data_path;

private:
    explicit QApplicationConfig(QObject* parent);
    virtual ~QApplicationConfig();
};

// The process's one network access manager: created by the client right after
// loadConfig, never replaced, never deleted by this library. Null until then.
extern CRESTAL_API QNetworkAccessManager* manager;
