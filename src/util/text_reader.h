// Reads a text file line by line through the DOS services.
//
// Text files on this host end their lines with LF alone, on DOS with CR LF,
// and some old tools write CR alone: all three end a line. A line holds at
// most 255 characters; the rest of a longer line is skipped up to its end.
// Where the file is shown as DOS text, a Ctrl-Z (26) ends it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_services.h"

namespace korax::util {

class TextReader {
  public:
    // The file is read this much at a time: TYPE of a long file costs a
    // system call per buffer, not per few lines, and a buffer holds several
    // of the batches TYPE hands to the line, so that most of them go from
    // the buffer itself.
    static constexpr std::size_t BufferSize = 256 * 1024;

    TextReader() = default;
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    enum class EndMark { None, CtrlZ };
    // Opens a file for reading; the DOS result code (0 on success).
    platform::DosResult Open(std::string_view path, EndMark endMark = EndMark::None);
    // Opens a temporary file, named by its host path.
    platform::DosResult OpenTemp(std::string_view hostPath);
    // The open file's handle, for the exit registrations.
    platform::FileHandle Handle() const { return handle_; }
    // True when no character is left to read (or a read failed).
    bool AtEnd();
    // The next line without its line end.
    std::string ReadLine();
    // The same into a string the caller keeps, so that a long file is read
    // without a new string for every line.
    void ReadLine(std::string& line);
    // The next line without its line end, added to the end of `text`.
    void AppendLine(std::string& text);
    // Lines, each followed by `lineEnd`, added to the end of `text` until it
    // holds `size` bytes or more, `most` lines were added, the text ended or
    // a read failed (the line it broke off is not added); the count added.
    std::size_t AppendLines(std::string& text, std::string_view lineEnd, std::size_t size,
                            std::size_t most);
    // The same lines as one text, `count` of them: where they lie whole in
    // the reader's buffer, the text is there, copied nowhere, and good only
    // until the reader is next called on (AtEnd too may read the next
    // buffer over it); lines ending in LF or CR alone are likewise copied
    // once, into the reader's own room, and go from there; else they are
    // gathered in `spill`.
    std::string_view TakeLines(std::string& spill, std::string_view lineEnd, std::size_t size,
                               std::size_t most, std::size_t& count);
    // The DOS result of the last failed read, 0 when none failed.
    platform::DosResult Error() const { return error_; }
    void Close();

  private:
    platform::DosResult Opened(platform::DosResult result);
    bool Fill();
    // Takes the lines from the reading position on that need no more than
    // turning their CR LF ends into `lineEnd` where they stand, at most
    // `most` counted in `count`, until `room` bytes are reached.
    void TakeRun(std::string_view lineEnd, std::size_t room, std::size_t most, std::size_t& count);
    // Adds the lines from the reading position on that lie whole in the
    // buffer, whatever they end in, each followed by `lineEnd`, to `text`,
    // as AppendLines does, in one pass over them; the count added. It stops
    // before a line that is cut, goes on in the next buffer or meets the
    // Ctrl-Z, which take the general way.
    std::size_t CopyWholeLines(std::string& text, std::string_view lineEnd, std::size_t size,
                               std::size_t most);
    // The same into `out` from `written` on, until `size` bytes are written;
    // `out` is the reader's room for a batch of that size (CopyRoom).
    std::size_t CopyWholeLines(char* out, std::size_t& written, std::string_view lineEnd,
                               std::size_t size, std::size_t most);
    // The room for copied lines, for a batch of up to `size` bytes.
    char* CopyRoom(std::size_t size, std::string_view lineEnd);

    platform::FileHandle handle_ = -1;
    bool open_ = false;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(BufferSize);
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    // Where the buffer's Ctrl-Z is (filled_ when it has none or none ends
    // the text).
    std::size_t ctrlZAt_ = 0;
    // Where CopyWholeLines writes; kept from one batch to the next.
    std::vector<char> copied_;
    bool ended_ = false;
    bool ctrlZEnds_ = false;
    platform::DosResult error_ = 0;
};

}  // namespace korax::util
