/* The target_core_user ring as the test handler reads it, through plain C
 * types: the kernel's header (<linux/target_core_user.h>) is C, clashes with
 * the C library's own struct iovec and converts integers to enums
 * implicitly, so only Ring.c includes it and the C++ side sees this. All
 * offsets are from the start of the ring mapping. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { QK_RING_PAD = 0, QK_RING_COMMAND = 1, QK_RING_TASK_MANAGEMENT = 2 };

typedef struct QkPiece {
  uint64_t offset;
  uint64_t length;
} QkPiece;

/* The mailbox at the mapping's start. */
uint16_t QkRingVersion(const void* map);
int QkRingReportsReadLength(const void* map);
uint32_t QkRingCommandsSize(const void* map);
uint32_t QkRingHead(const void* map); /* what the kernel has queued */
uint32_t QkRingTail(const void* map);
void QkRingSetTail(void* map, uint32_t tail); /* what the handler has answered */

/* The entry at ring position at (between tail and head). */
int QkEntryKind(const void* map, uint32_t at);
uint32_t QkEntryLength(const void* map, uint32_t at);
uint64_t QkEntryCdbOffset(const void* map, uint32_t at);
/* Copies at most capacity pieces of the data area; returns how many the
 * entry has (more than capacity: none copied). */
uint32_t QkEntryPieces(const void* map, uint32_t at, QkPiece* pieces, uint32_t capacity);
unsigned QkEntryTaskManagement(const void* map, uint32_t at);
/* Writes the response over the request; read everything of it first. */
void QkEntryRespond(void* map, uint32_t at, uint8_t status, const uint8_t* sense,
                    uint32_t senseLength, int hasReadLength, uint32_t readLength);

#ifdef __cplusplus
}
#endif
