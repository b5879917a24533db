// Export macros of the two shared libraries.
//
// COMMON_CLIENT_API marks what common_client exports; OSKA_PLATFORM_API what
// the platform layer exports. Both libraries build with hidden visibility, so
// anything without the macro stays private to its library.
#ifndef COMMON_CLIENT_PLATFORM_EXPORT_H_
#define COMMON_CLIENT_PLATFORM_EXPORT_H_

#if defined(_WIN32)
#if defined(COMMON_CLIENT_BUILDING)
#define COMMON_CLIENT_API __declspec(dllexport)
#else
#define COMMON_CLIENT_API __declspec(dllimport)
#endif
#if defined(OSKA_PLATFORM_BUILDING)
#define OSKA_PLATFORM_API __declspec(dllexport)
#else
#define OSKA_PLATFORM_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define COMMON_CLIENT_API __attribute__((visibility("default")))
#define OSKA_PLATFORM_API __attribute__((visibility("default")))
#else
#define COMMON_CLIENT_API
#define OSKA_PLATFORM_API
#endif

// OSKA_SHARED_TYPE marks a polymorphic class whose members are split between
// the two libraries: it makes the class's type information (typeinfo,
// vtable) visible to both libraries and to their users, without exporting
// any member (each member still carries its own library's macro).
#if defined(__GNUC__) && !defined(_WIN32)
#define OSKA_SHARED_TYPE __attribute__((visibility("default")))
#else
#define OSKA_SHARED_TYPE
#endif

#endif  // COMMON_CLIENT_PLATFORM_EXPORT_H_
