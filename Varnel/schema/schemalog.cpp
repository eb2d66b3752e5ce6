/*
 * Forwards each line unchanged to writeLog, whose header callers needn't include.
 */
#include "schemalog.h"

#include "writelog.h"

void schemaLog(const std::string& line)
{
    writeLog(line);
}
