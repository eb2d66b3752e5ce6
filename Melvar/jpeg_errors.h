// Errors of the JPEG library, which by default end the process, made to
// leave the library's calls by a long jump back into the caller's last
// setjmp on the manager's `jump`. Whatever lives between the two must be
// plain data.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct jpeg_jump_errors {
    jpeg_error_mgr manager;  // first: the library's error pointer is this
    std::jmp_buf jump;
};

[[noreturn]] inline void jump_on_error(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<jpeg_jump_errors*>(cinfo->err)->jump, 1);
}

// The library's standard manager, its errors jumping to errors.jump.
inline jpeg_error_mgr* jump_errors(jpeg_jump_errors& errors)
{
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jump_on_error;
    return &errors.manager;
}
