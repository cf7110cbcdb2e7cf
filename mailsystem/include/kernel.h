/* Kernel services of the workstation: the global heap and the private-profile reader. */
#ifndef OSTRELLE_KERNEL_H
#define OSTRELLE_KERNEL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KERNEL_EXPORT __attribute__((visibility("default")))
#else
#define KERNEL_EXPORT
#endif

/* Allocates a zero-filled block of size bytes (a size of 0 gives a valid, distinct block).
 * Null when memory runs out. */
KERNEL_EXPORT void* KernelAlloc(size_t size);
/* Resizes block to size bytes; bytes past the old size are not zero-filled. A null block
 * allocates. On failure the old block is left as it was and null is returned. */
KERNEL_EXPORT void* KernelRealloc(void* block, size_t size);
/* Releases a block from KernelAlloc or KernelRealloc; null is accepted. */
KERNEL_EXPORT void KernelFree(void* block);

/* Reads key in section of the profile file (a bare name such as "msmail.ini", looked for
 * in $OSTRELLE_PROFILE_DIR, else $XDG_CONFIG_HOME/ostrelle, else ~/.config/ostrelle).
 * Section and key match ignoring case; blanks around the value are trimmed. Writes the
 * value, or defaultValue when the file, section or key is missing, cut to size - 1
 * characters and always terminated (nothing is written for size 0). Returns the number of
 * characters written, without the terminator. */
KERNEL_EXPORT uint32_t KernelReadProfileString(const char* section, const char* key,
                                               const char* defaultValue, char* buffer,
                                               uint32_t size, const char* fileName);

#ifdef __cplusplus
}
#endif

#endif
