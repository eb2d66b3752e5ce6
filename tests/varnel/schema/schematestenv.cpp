/*
 * Gives a test a private program folder and data folder, and collects the complaints of Qt's model
 * tester. Both folders are members of the fixture, which googletest builds anew for each test, so
 * settings and logs do not carry over.
 */
#include "schematestenv.h"

#include "platform/system.h"
#include "schemamodel.h"
#include "testapp.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QFile>
#include <QSettings>

void SchemaTestEnv::SetUp()
{
    testapp::ensureApplication<QCoreApplication>("varnel_schema_tests");
    ASSERT_TRUE(program.isValid() && data.isValid());
    platform::setProgramFolder(program.path().toStdString());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
}

void SchemaTestEnv::TearDown()
{
    platform::setProgramFolder("");
}

QString SchemaTestEnv::dataFolder() const
{
    return SchemaModel::appDataPath();
}

void SchemaTestEnv::setSetting(const settings::Key& key, const QString& value)
{
    // The QSettings object is destroyed on return, which writes the value to disk for the next
    // reader of config.ini.
    QSettings ini(program.path() + "/config.ini", QSettings::IniFormat);
    ini.setValue(QString::fromStdString(key.path()), value);
}

QString SchemaTestEnv::log() const
{
    QFile file(program.path() + "/log1/log_log.txt");
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

namespace {

// Qt's message handler is a plain function without a context argument, so the list it fills is
// reached through this pointer.
QStringList* watchFailures = nullptr;

void recordTesterFailure(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    if (watchFailures && context.category && QByteArray(context.category) == "qt.modeltest" &&
        !text.contains("variant.canConvert<QString>()"))
        watchFailures->append(text);
}

}  // namespace

ModelWatch::ModelWatch(QAbstractItemModel* model)
{
    watchFailures = &failures;
    previous = qInstallMessageHandler(recordTesterFailure);
    tester.reset(new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Warning));
}

ModelWatch::~ModelWatch()
{
    // The tester goes while the handler and the list are still in place.
    tester.reset();
    qInstallMessageHandler(previous);
    watchFailures = nullptr;
}
