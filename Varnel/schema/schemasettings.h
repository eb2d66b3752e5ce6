#pragma once
// config.ini beside the program, read afresh at each use (the client and the
// logic library hand values to each other through it).
#include "settingskeys.h"

#include <QString>

// The key's value as text, or its default for Qt readers when unset.
QString readSetting(const settings::Key& key);

// A name that may become one folder level: not empty, not "." or "..", no
// separator. Ids that come from the launch or the server are checked with it
// before a folder is built from them.
bool isPlainFolderName(const QString& name);
