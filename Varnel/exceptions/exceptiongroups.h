#pragma once
// The six groups the exception pages show, in their order on every page:
// 0 image, 1 subject, 2 exam number not filled, 3 exam number unknown,
// 4 exam number duplicated, 5 fill. Each page reads what it needs of a
// group here instead of switching on its number.
#include "storerecords.h"

struct ExceptionGroup {
    const char* title;    // the group's name on the cards and the tool box
    EXCEPTION_TYPE kind;  // the kind that opens the group's papers
    int storedKinds;      // every kind the group gathers (counted and exported)
    const char* icon;     // the card's picture
    bool uploads;         // the card offers the upload of its papers
    int panel;            // its handler panel in the handling page's right stack
    int list;             // its paper list in the handling page; -1: the duplicates
};

constexpr int kExceptionGroupCount = 6;

inline constexpr ExceptionGroup kExceptionGroups[kExceptionGroupCount] = {
    {"图片异常", EXCEPTION_NOT_RECOGNISED, EXCEPTION_NOT_RECOGNISED | EXCEPTION_PAGE_MISSING,
     ":/Varnel/Resources/图片未识别1.svg", true, 1, 0},
    {"学科异常", EXCEPTION_SUBJECT, EXCEPTION_SUBJECT, ":/Varnel/Resources/考号未填涂1.svg", false, 6, 1},
    {"考号未填涂", EXCEPTION_KAOHAO_UNREAD, EXCEPTION_KAOHAO_UNREAD, ":/Varnel/Resources/考号未填涂1.svg", false, 2, 2},
    {"考号不存在", EXCEPTION_KAOHAO_NOT_FOUND, EXCEPTION_KAOHAO_NOT_FOUND, ":/Varnel/Resources/考号不存在1.svg", false,
     3, 3},
    {"考号重复", EXCEPTION_KAOHAO_CONFLICT, EXCEPTION_KAOHAO_CONFLICT, ":/Varnel/Resources/考号重复1.svg", false, 4,
     -1},
    {"填涂异常", EXCEPTION_FILL, EXCEPTION_FILL, ":/Varnel/Resources/图片未识别1.svg", true, 5, 4},
};

// The group of number `group`, or null outside 0 to 5.
inline const ExceptionGroup* exceptionGroup(int group)
{
    return group >= 0 && group < kExceptionGroupCount ? &kExceptionGroups[group] : nullptr;
}

// The group a kind opens, or -1.
inline int exceptionGroupOfKind(int kind)
{
    for (int group = 0; group < kExceptionGroupCount; ++group)
        if (kExceptionGroups[group].kind == kind)
            return group;
    return -1;
}
