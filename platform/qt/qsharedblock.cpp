/*
 * Names a block by a hash of its key, so any key yields a short, slash-free name, separate for
 * each user id.
 */
#include "platform/qsharedblock.h"

#include <QCryptographicHash>

#include <unistd.h>

namespace {

std::string systemNameOf(const QString& key)
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return "/orvo.q." + std::to_string(::getuid()) + "." + hash.left(24).toStdString();
}

}  // namespace

QSharedBlock::QSharedBlock(const QString& key) : key_(key), block_(systemNameOf(key)) {}
