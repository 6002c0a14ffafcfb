/*
 * Turns the bytes of a delta into commands, one header per call: the opcode byte selects a row of
 * the RSConstant table, the row says how many parameter bytes follow, and its kind decides what
 * they mean. The caller keeps the running delta offset between calls and must move past a
 * literal's data before asking for the next header. The writers go the other way, encoding into a
 * stack buffer and sending it in one write.
 */
#include "lib/rsapi-cpp/patch-command.h"

#include <cerrno>

#include "lib/rsapi-cpp/diag.h"
#include "lib/rsapi-cpp/file-reader.h"
#include "lib/rsapi-cpp/rs-constant.h"

namespace rsapi {

int readPatchCommand(fd_bio_t* bio, uint64_t* offset, PatchCommand* cmd, bool* is_end) {
  *is_end = false;
  uint8_t opcode = 0;
  // A stream that simply ends leaves errno alone: ENODATA then stands for
  // the missing bytes.
  errno = 0;
  if (fd_bio_read(bio, &opcode, 1) != 0) {
    RS_DIAG("expect command byte");
    if (errno == 0) errno = ENODATA;
    return FileReader::ERROR_SYSTEM_CALL;
  }
  *offset += 1;
  const RSConstant::CmdInfo& info = RSConstant::getInfo(opcode);
  uint64_t param1 = 0;
  uint64_t param2 = 0;
  if (info.len1 > 0) {
    if (fd_bio_read_be(bio, &param1, info.len1) != 0) {
      RS_DIAG("expect parameter 1 with %u bytes", static_cast<unsigned>(info.len1));
      if (errno == 0) errno = ENODATA;
      return FileReader::ERROR_SYSTEM_CALL;
    }
    *offset += info.len1;
  }
  if (info.len2 > 0) {
    if (fd_bio_read_be(bio, &param2, info.len2) != 0) {
      RS_DIAG("expect parameter 2 with %u bytes", static_cast<unsigned>(info.len2));
      if (errno == 0) errno = ENODATA;
      return FileReader::ERROR_SYSTEM_CALL;
    }
    *offset += info.len2;
  }
  switch (info.kind) {
    case RSConstant::KIND_END:
      *is_end = true;
      return 0;
    case RSConstant::KIND_LITERAL:
      cmd->literal = true;
      // The offset has already passed the whole header here, so it names the first data byte:
      // starting from 0, the bytes 41 C8 give start 2 and length 200.
      cmd->start = *offset;
      cmd->length = info.immediate != 0 ? info.immediate : param1;
      return 0;
    case RSConstant::KIND_COPY:
      cmd->literal = false;
      cmd->start = param1;
      cmd->length = param2;
      return 0;
    default:
      // A reserved row has zero widths, so only the opcode has been consumed.
      RS_DIAG("unexpected kind: %u", static_cast<unsigned>(info.kind));
      errno = EINVAL;
      return FileReader::ERROR_FILE_FORMAT;
  }
}

int writeLiteralHeader(fd_bio_t* bio, uint64_t length) {
  uint8_t header[RSConstant::MAX_COMMAND_HEADER];
  size_t n = RSConstant::writeLiteralHeader(header, length);
  return fd_bio_write(bio, header, n);
}

int writeCopyHeader(fd_bio_t* bio, uint64_t offset, uint64_t length) {
  uint8_t header[RSConstant::MAX_COMMAND_HEADER];
  size_t n = RSConstant::writeCopyHeader(header, offset, length);
  return fd_bio_write(bio, header, n);
}

}  // namespace rsapi
