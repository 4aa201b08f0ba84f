/*
 * Inivault: the ini settings library, C interface.
 *
 * The library is loaded at run time and its fifteen exports are resolved by
 * name; the INIVAULT_PFN_* types below are what a binding casts them to.
 * Every export uses the C calling convention.
 *
 * Conventions
 *  - Handles are 32-bit integers issued by OpenIniFile; 0 is never a valid
 *    handle. Several handles may refer to one file; they share its contents.
 *  - Texts are NUL-terminated UTF-8; numbers are 32-bit signed integers.
 *  - Results: 0 success, positive for success with a note (see
 *    INIVAULT_S_DEFAULT), negative for failure (INIVAULT_E_*).
 *  - Text results are written to (buffer, bufferSize, needed): when the text
 *    and its NUL fit, the text is copied and the result is 0 (or 1); when they
 *    do not, the result is INIVAULT_E_MOREDATA, the buffer receives an empty
 *    text (when bufferSize > 0), and on both paths *needed (if not NULL) holds
 *    the size in bytes including the NUL. A NULL buffer with size 0 only asks
 *    for the size.
 *  - Out arguments: GetIniValueInt writes the default on every result other
 *    than 0; GetIniValueStr copies the default on INIVAULT_S_DEFAULT and,
 *    when it fits, on failures other than INIVAULT_E_MOREDATA; counts are
 *    set to 0 on failure; other out arguments are left unchanged by a
 *    failure.
 *
 * Keys
 *  A key is "Key", "Node\Key" or "Node/Key": the text before the separator
 *  names the node (an ini section), the rest the key in it; nodes do not
 *  nest, so a second separator makes the key invalid. Keys without a node (or
 *  with an empty node, "\Key") live in the leading section of the file,
 *  before the first [Node] header. Node and key names compare
 *  case-insensitively (ASCII) and keep the case they were first written with.
 *  A key name may not contain "\", "/", "=" or control characters, may not
 *  start with ";", "#" or "[", nor begin or end with a blank; a node name may
 *  not contain "\", "/", "]" or control characters, nor begin or end with a
 *  blank. Names are at most INIVAULT_MAX_NAME bytes, values at most
 *  INIVAULT_MAX_VALUE bytes, files at most INIVAULT_MAX_FILE bytes.
 *
 * File format (plain INI, meant to be read and edited by people)
 *      ; application=Kestrel
 *      ; version=1_0_0
 *
 *      RendererType=1
 *
 *      [Recent]
 *      files.count=2
 *      files.0=/home/me/a.wav
 *      files.1=/home/me/b.wav
 *  - The leading comment block records the application name and version text
 *    of the last OpenIniFile, written with the file's creation or its next
 *    change; a different version is recorded, never refused.
 *  - Lines starting with ";" or "#" are comments. Comments, blank lines and
 *    lines the library cannot read (no "=", an unclosed "[") are kept verbatim
 *    and otherwise ignored. Only "=" separates a key from its value. The first
 *    of several equal keys, and of several equal sections, is the one used.
 *  - Values are written verbatim after "=" unless they have leading or
 *    trailing blanks, control characters, or both start and end with a double
 *    quote; then they are written in double quotes with the escapes \\ \" \n
 *    \r \t and \xHH. Unquoted values are read with surrounding blanks removed.
 *  - Lines end in LF; a file that uses CRLF keeps it. Files are UTF-8; one
 *    that starts with a byte order mark (UTF-8, or UTF-16LE as the system's
 *    profile functions write a Unicode file) is written back in that
 *    encoding. New keys go after the last key of their section, new sections
 *    at the end of the file.
 *  - An array "Node\name" is kept as the integer key "name.count" and the
 *    items "name.0" to "name.<count-1>" in the node; they are ordinary keys.
 *
 * Storage
 *  Opening an existing file and reading never write, and a call that leaves
 *  the contents as they were does not rewrite the file. Every change is
 *  written to disk before its call returns, atomically (a
 *  temporary file in the same folder, flushed, then renamed over the file), so
 *  the file is always either the old or the new version. Before every read
 *  the file is checked for changes made by others (inode, size and
 *  modification time) and read again if it changed; before every change it is
 *  read again in any case, so nothing another writer stored is lost. A file
 *  deleted by someone else reads as empty until the next write creates it
 *  again. Writers in different processes serialise on an advisory lock
 *  (flock) of the folder; temporary files that a killed writer left behind
 *  are removed by the next OpenIniFile. A file that cannot be written (for
 *  example read-only) still opens; its changes then fail with INIVAULT_E_IO.
 *  All exports are thread-safe.
 */
#ifndef INIVAULT_INIVAULT_H
#define INIVAULT_INIVAULT_H

#include <stdint.h>

#if defined(_WIN32)
#define INIVAULT_CALL __cdecl
#elif defined(__i386__)
#define INIVAULT_CALL __attribute__((cdecl))
#else
#define INIVAULT_CALL
#endif

/* Only the library itself exports; callers resolve the functions by name. */
#if !defined(INIVAULT_BUILD)
#define INIVAULT_API
#elif defined(_WIN32)
#define INIVAULT_API __declspec(dllexport)
#else
#define INIVAULT_API __attribute__((visibility("default")))
#endif

/* Results. */
#define INIVAULT_OK 0
#define INIVAULT_S_DEFAULT 1       /* the key or item is not stored; the default was returned */
#define INIVAULT_E_INVALIDARG (-1) /* unknown handle, NULL pointer, invalid name or negative size */
#define INIVAULT_E_MOREDATA (-2)   /* text buffer too small; *needed holds the size with the NUL */
#define INIVAULT_E_NOTFOUND (-3)   /* index out of range, or the node does not exist */
#define INIVAULT_E_FORMAT (-4)     /* the stored value is not a 32-bit decimal integer */
#define INIVAULT_E_IO (-5)         /* file system error: missing folder, no permission, failed write */
#define INIVAULT_E_TOOBIG (-6)     /* a name, value, count, file or the handle table is over its limit */
#define INIVAULT_E_OUTOFMEMORY (-7)
#define INIVAULT_E_UNEXPECTED (-8)

/* Limits. */
#define INIVAULT_MAX_NAME 4096          /* bytes of a node or key name */
#define INIVAULT_MAX_VALUE 65536        /* bytes of a value */
#define INIVAULT_MAX_FILE (4 * 1048576) /* bytes of a settings file */
#define INIVAULT_MAX_ARRAY 65536        /* items of an array */
#define INIVAULT_MAX_HANDLES 4096       /* open handles per process */

/* CloseIniFile flags. */
#define INIVAULT_CLOSE_WRITE 1 /* write the file before closing when it was deleted (recreates it) */

#ifdef __cplusplus
extern "C" {
#endif

/* Opens (and creates when missing, but never its folder) the settings file at
 * path; records version and application (NULL: leave as recorded) in a created
 * file and with the next change of an existing one. *handle is
 * set to 0 first. Fails with INIVAULT_E_IO when the folder does not exist. */
INIVAULT_API int32_t INIVAULT_CALL OpenIniFile(const char* path, const char* version, const char* application,
                                               int32_t* handle);

/* Writes the file's contents to disk now when the file was deleted (every
 * change is already written; an existing file is left as it is). */
INIVAULT_API int32_t INIVAULT_CALL WriteIniFile(int32_t handle);

/* 1 when the node exists (a [Node] header is present; for an empty or NULL
 * node, when the leading section holds a key), else 0, also on any error. */
INIVAULT_API int32_t INIVAULT_CALL DoesNodeExist(int32_t handle, const char* node);

/* Releases the handle; flags: INIVAULT_CLOSE_WRITE, other bits are ignored.
 * The handle is released even when that write fails. */
INIVAULT_API int32_t INIVAULT_CALL CloseIniFile(int32_t handle, int32_t flags);

INIVAULT_API int32_t INIVAULT_CALL GetIniValueInt(int32_t handle, const char* key, int32_t defaultValue,
                                                  int32_t* value);
INIVAULT_API int32_t INIVAULT_CALL SetIniValueInt(int32_t handle, const char* key, int32_t value);

/* defaultText may be NULL (an empty text). */
INIVAULT_API int32_t INIVAULT_CALL GetIniValueStr(int32_t handle, const char* key, const char* defaultText,
                                                  char* buffer, int32_t bufferSize, int32_t* needed);
INIVAULT_API int32_t INIVAULT_CALL SetIniValueStr(int32_t handle, const char* key, const char* text);

/* Keys of a node (NULL or "" for the leading section) in file order; a
 * missing node has no keys. */
INIVAULT_API int32_t INIVAULT_CALL GetKeyCount(int32_t handle, const char* node, int32_t* count);
INIVAULT_API int32_t INIVAULT_CALL GetKeyNameAt(int32_t handle, const char* node, int32_t index, char* buffer,
                                                int32_t bufferSize, int32_t* needed);

/* Arrays: a missing array has 0 items. SetArrayCount adds empty items or
 * removes items from the end. SetArrayItemAt with index == count appends. */
INIVAULT_API int32_t INIVAULT_CALL GetArrayCount(int32_t handle, const char* key, int32_t* count);
INIVAULT_API int32_t INIVAULT_CALL SetArrayCount(int32_t handle, const char* key, int32_t count);
INIVAULT_API int32_t INIVAULT_CALL GetArrayItemAt(int32_t handle, const char* key, int32_t index,
                                                  char* buffer, int32_t bufferSize, int32_t* needed);
INIVAULT_API int32_t INIVAULT_CALL SetArrayItemAt(int32_t handle, const char* key, int32_t index,
                                                  const char* text);
/* Removes one item; the items after it move down by one. */
INIVAULT_API int32_t INIVAULT_CALL RemoveArrayItemAt(int32_t handle, const char* key, int32_t index);

/* Types of the exports, for resolving them by name. */
typedef int32_t(INIVAULT_CALL* INIVAULT_PFN_OpenIniFile)(const char*, const char*, const char*, int32_t*);
typedef int32_t(INIVAULT_CALL* INIVAULT_PFN_WriteIniFile)(int32_t);
typedef int32_t(INIVAULT_CALL* INIVAULT_PFN_DoesNodeExist)(int32_t, const char*);
typedef int32_t(INIVAULT_CALL* INIVAULT_PFN_CloseIniFile)(int32_t, int32_t);
typedef int32_t(INIVAULT_CALL* INIVAULT_PFN_GetIniValueInt)(int32_t, const char*, int32_t, int32_t*);
typedef int32_t(INIVAULT_CALL* INIVAULT_PFN_SetIniValueInt)(int32_t, const char*, int32_t);
typedef int32_t(INIVAULT_CALL* INIVAULT_PFN_GetIniValueStr)(int32_t, const char*, const char*, char*, int32_t,
                                                            int32_t*);
typedef int32_t(INIVAULT_CALL* INIVAULT_PFN_SetIniValueStr)(int32_t, const char*, const char*);
typedef int32_t(INIVAULT_CALL* INIVAULT_PFN_GetKeyCount)(int32_t, const char*, int32_t*);
typedef int32_t(INIVAULT_CALL* INIVAULT_PFN_GetKeyNameAt)(int32_t, const char*, int32_t, char*, int32_t,
                                                          int32_t*);
typedef int32_t(INIVAULT_CALL* INIVAULT_PFN_GetArrayCount)(int32_t, const char*, int32_t*);
typedef int32_t(INIVAULT_CALL* INIVAULT_PFN_SetArrayCount)(int32_t, const char*, int32_t);
typedef int32_t(INIVAULT_CALL* INIVAULT_PFN_GetArrayItemAt)(int32_t, const char*, int32_t, char*, int32_t,
                                                            int32_t*);
typedef int32_t(INIVAULT_CALL* INIVAULT_PFN_SetArrayItemAt)(int32_t, const char*, int32_t, const char*);
typedef int32_t(INIVAULT_CALL* INIVAULT_PFN_RemoveArrayItemAt)(int32_t, const char*, int32_t);

#ifdef __cplusplus
}
#endif

#endif /* INIVAULT_INIVAULT_H */
