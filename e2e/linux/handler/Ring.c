/* The ring accessors of Ring.h over the kernel's own declarations. The
 * kernel writes the head and reads the tail concurrently: both are accessed
 * atomically, the head with acquire (the entry's bytes are there before the
 * handler reads them), the tail with release (the response is there before
 * the kernel sees it). */
#include "e2e/linux/handler/Ring.h"

#include <linux/target_core_user.h>
#include <string.h>

static const struct tcmu_mailbox* Mailbox(const void* map) {
  return (const struct tcmu_mailbox*)map;
}

static struct tcmu_cmd_entry* Entry(const void* map, uint32_t at) {
  return (struct tcmu_cmd_entry*)((char*)map + Mailbox(map)->cmdr_off + at);
}

uint16_t QkRingVersion(const void* map) { return Mailbox(map)->version; }

int QkRingReportsReadLength(const void* map) {
  return (Mailbox(map)->flags & TCMU_MAILBOX_FLAG_CAP_READ_LEN) != 0;
}

uint32_t QkRingCommandsSize(const void* map) { return Mailbox(map)->cmdr_size; }

uint32_t QkRingHead(const void* map) {
  return __atomic_load_n(&Mailbox(map)->cmd_head, __ATOMIC_ACQUIRE);
}

uint32_t QkRingTail(const void* map) { return Mailbox(map)->cmd_tail; }

void QkRingSetTail(void* map, uint32_t tail) {
  __atomic_store_n(&((struct tcmu_mailbox*)map)->cmd_tail, tail, __ATOMIC_RELEASE);
}

int QkEntryKind(const void* map, uint32_t at) {
  return (int)tcmu_hdr_get_op(Entry(map, at)->hdr.len_op);
}

uint32_t QkEntryLength(const void* map, uint32_t at) {
  return tcmu_hdr_get_len(Entry(map, at)->hdr.len_op);
}

uint64_t QkEntryCdbOffset(const void* map, uint32_t at) { return Entry(map, at)->req.cdb_off; }

uint32_t QkEntryPieces(const void* map, uint32_t at, QkPiece* pieces, uint32_t capacity) {
  const struct tcmu_cmd_entry* entry = Entry(map, at);
  const uint32_t count = entry->req.iov_cnt;
  if (count > capacity) return count;
  for (uint32_t i = 0; i < count; ++i) {
    pieces[i].offset = (uint64_t)(uintptr_t)entry->req.iov[i].iov_base;
    pieces[i].length = entry->req.iov[i].iov_len;
  }
  return count;
}

unsigned QkEntryTaskManagement(const void* map, uint32_t at) {
  return ((const struct tcmu_tmr_entry*)Entry(map, at))->tmr_type;
}

void QkEntryRespond(void* map, uint32_t at, uint8_t status, const uint8_t* sense,
                    uint32_t senseLength, int hasReadLength, uint32_t readLength) {
  struct tcmu_cmd_entry* entry = Entry(map, at);
  memset(&entry->rsp, 0, sizeof entry->rsp);
  entry->rsp.scsi_status = status;
  if (senseLength > TCMU_SENSE_BUFFERSIZE) senseLength = TCMU_SENSE_BUFFERSIZE;
  if (senseLength != 0) memcpy(entry->rsp.sense_buffer, sense, senseLength);
  if (hasReadLength) {
    entry->hdr.uflags |= TCMU_UFLAG_READ_LEN;
    entry->rsp.read_len = readLength;
  }
}
