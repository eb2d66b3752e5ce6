/*
 * Formats the local clock into fixed-width texts with zero-padded fields, largest unit first, so
 * that two texts of one kind sort as strings by the local time they show.
 */
#include "pipeline/timetext.h"

#include "platform/system.h"

#include <cstdio>

std::string currentTimeString()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    char buf[64];
    snprintf(buf, sizeof(buf), "%4d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond);
    return buf;
}

std::string currentTimeStamp()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    char buf[64];
    snprintf(buf, sizeof(buf), "%4d%02d%02d%02d%02d%02d%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
             t.wMilliseconds);
    return buf;
}
