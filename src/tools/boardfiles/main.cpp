// korax-boardfiles: writes a board's CONFIG.QX, PROTOCOL.DAT and ARCHIVE.DAT
// from a readable description, and shows what the door reads from such
// files. The record layouts are the door's own (startup/board_records.h).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "startup/board_description.h"

namespace {

using namespace korax::startup;

// Printed as it stands for --help. The field limits and record sizes are plain text here, so a
// change to a record layout has to be carried over by hand.
constexpr std::string_view Help = R"(NAME
    korax-boardfiles - write and show the board files that KORAX reads

SYNOPSIS
    korax-boardfiles write DESCRIPTION OUTDIR
    korax-boardfiles dump FILE...
    korax-boardfiles --help

DESCRIPTION
    KORAX reads three fixed-record files of its board at start-up:
    CONFIG.QX (one record of 7076 bytes), PROTOCOL.DAT (records of 330
    bytes, one per protocol letter A to Z) and ARCHIVE.DAT (records of 347
    bytes, one per archiver slot 0 to 9). On a board that does not make
    these files, korax-boardfiles makes them from a plain-text description.

    write DESCRIPTION OUTDIR
        Reads DESCRIPTION and writes OUTDIR/CONFIG.QX, OUTDIR/PROTOCOL.DAT
        and OUTDIR/ARCHIVE.DAT (OUTDIR is created when it does not exist;
        existing files are replaced whole). Nothing is written when the
        description has an error: every error is reported with its line.
        A DataDir without its trailing backslash is written as given, with
        a warning.
        Records are written in slot order up to the last letter or slot
        described; a letter or slot left out before it is written as an
        inactive, empty record, so every record keeps its place. Every
        byte the door does not read is written as zero.

    dump FILE...
        Shows, for each file, what the door reads from it, in the form of
        a description. The kind of file is told by its name (CONFIG.QX,
        PROTOCOL.DAT, ARCHIVE.DAT, in any case) or else by its size.
        Damaged records (a length byte larger than its field, a short last
        record, records beyond the last slot) are pointed out in comments.
        Bytes outside printable ASCII are shown as \xNN.

DESCRIPTION FILE
    Lines end in CR LF, LF or CR. A line whose first non-blank character
    is ';' or '#' is a comment. Sections:

        [config]        DataDir, ArchiverDir, ProtocolDir, BiosVideo,
                        SnowCheck
        [protocol X]    X is a letter A to Z: Name, Active, SendCommand
        [archiver N]    N is a slot 0 to 9: Active, Extension, AddCommand,
                        ExtractCommand, ListCommand

    Each setting is a line "Key = Value"; keys and section words may be in
    any case. A value loses the blanks around it; to keep blanks at its
    start or end, put the whole value between double quotes (one pair of
    quotes around the whole value is removed). Yes/no settings take yes,
    no, on, off, true, false, 1 or 0. A setting left out is empty or no.
    Text is taken byte for byte (code page 437). A value that still holds
    a template's placeholder (an @, capitals, digits or _, an @, such as
    @NODE_DIR@) is refused: fill it in first.

FIELDS
    DataDir         at most 255  the board's data directory, with its
                                 trailing backslash: the door opens
                                 DataDir + "PROTOCOL.DAT" and
                                 DataDir + "ARCHIVE.DAT"
    ArchiverDir     at most 40   put in front of every archiver command
    ProtocolDir     at most 255  put in front of every protocol command
    BiosVideo       yes/no       yes: the screen is put back through the
                                 BIOS after a child program, row by row
    SnowCheck       yes/no       wait for the display's retrace
    Name            at most 25   the protocol's name in SEND's menu
    Active          yes/no       the protocol or archiver is offered
    SendCommand     at most 199  tokens: ~CB connect speed, ~CP COM port
                                 number, ~PF the file to send
    Extension       at most 54   the archive extension, without the dot
    AddCommand      at most 50   tokens: ~AF archive, ~AI the files to add
    ExtractCommand  at most 101  tokens: ~AF archive, ~AI the files to
                                 extract, ~AP the destination directory
    ListCommand     at most 137  token: ~AF archive

    A text longer than its field is refused with the field's name and
    its limit.

EXAMPLE
    [config]
    DataDir = C:\BBS\DATA\

    [protocol Z]
    Name = ZMODEM
    Active = yes
    SendCommand = sz --zmodem --binary ~PF

    [archiver 0]
    Active = yes
    Extension = ZIP
    AddCommand = zip -q ~AF ~AI
    ExtractCommand = unzip -o -C ~AF ~AI -d ~AP
    ListCommand = unzip -l ~AF

EXIT STATUS
    0 on success, 1 when a description or file could not be read or
    written, 2 when the command line is wrong.
)";

// Goes to standard error with exit status 2 when the command line fits no form, whereas Help goes
// to standard output with status 0.
constexpr std::string_view Synopsis =
    "usage: korax-boardfiles write DESCRIPTION OUTDIR\n"
    "       korax-boardfiles dump FILE...\n"
    "       korax-boardfiles --help\n";

// Nothing means the file could not be read; an empty file gives an empty vector, which callers
// treat as read. Binary mode keeps line ends and every byte value as they are on disk.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    // The extra parentheses around the first iterator matter: without them the line would declare
    // a function named bytes instead of a vector.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    if (file.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// Writes beside the target and renames it into place, so that a door
// starting meanwhile reads either the old file or the new one, whole.
bool WriteWholeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // Appends to the file name itself, so CONFIG.QX is first written as CONFIG.QX.partial in the
    // same directory, and the rename stays within one directory.
    std::filesystem::path partial = path;
    partial += ".partial";
    {
        // The inner block ends the stream's life before the rename. An existing partial file is
        // truncated, so none of its old bytes can remain behind a shorter new text.
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the last buffered bytes, so the test comes after it: a disk that fills
        // up may show only here. A failed open or write leaves the stream in a failed state too,
        // so this one test covers all three.
        file.close();
        if (!file) {
            // The caller reports the failed write; whether the removal also failed would add
            // nothing, so its error is dropped.
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return false;
        }
    }
    std::error_code error;
    // The error_code form reports failure through the return value rather than by an exception,
    // which no caller here catches.
    std::filesystem::rename(partial, path, error);
    return !error;
}

// Gives the exit status. The description is read and checked whole before the output directory is
// touched, so an error in it leaves the existing board files and the directory as they were.
int Write(const std::string& descriptionPath, const std::string& outDir) {
    const std::optional<std::vector<std::uint8_t>> text = ReadWholeFile(descriptionPath);
    if (!text) {
        std::cerr << "korax-boardfiles: cannot read " << descriptionPath << "\n";
        return 1;
    }
    std::vector<DescriptionError> errors;
    // The view points into the bytes held by text, without a copy. The cast leaves values above
    // 0x7F unchanged, as code page 437 text needs.
    const std::optional<BoardDescription> board = ReadBoardDescription(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()), errors);
    if (!board) {
        // Every error found is listed as file:line: message, so one run shows all that has to be
        // corrected.
        for (const DescriptionError& error : errors) {
            std::cerr << descriptionPath << ":" << error.Line << ": " << error.Message << "\n";
        }
        std::cerr << "korax-boardfiles: nothing written\n";
        return 1;
    }
    // Warnings belong to a description that was accepted: they are shown, the files are still
    // written and the exit status stays 0.
    for (const DescriptionError& warning : board->Warnings) {
        std::cerr << descriptionPath << ":" << warning.Line << ": warning: " << warning.Message
                  << "\n";
    }
    std::error_code error;
    // An existing directory is no error, though the call then returns false; that is why error is
    // tested and not the return value. Missing parent directories are created as well.
    std::filesystem::create_directories(outDir, error);
    if (error) {
        std::cerr << "korax-boardfiles: cannot create " << outDir << ": " << error.message()
                  << "\n";
        return 1;
    }
    // All three files are built in memory before the first is written, so the writing loop has
    // only disk errors to deal with.
    const struct {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
    } files[] = {
        {"CONFIG.QX", HostConfigFile(*board)},
        {"PROTOCOL.DAT", ProtocolFile(*board)},
        {"ARCHIVE.DAT", ArchiveFile(*board)},
    };
    for (const auto& file : files) {
        const std::filesystem::path path = std::filesystem::path(outDir) / file.Name;
        // Each file is replaced on its own. The loop stops at the first failure, and the files
        // before it have already been renamed into place: if PROTOCOL.DAT fails, CONFIG.QX is the
        // new one and ARCHIVE.DAT is not touched.
        if (!WriteWholeFile(path, file.Bytes)) {
            std::cerr << "korax-boardfiles: cannot write " << path.string() << "\n";
            return 1;
        }
        // For the example in the help text the sizes are 7076, 8580 and 347: protocol Z alone
        // needs 26 records of 330 bytes, because A to Y are written as empty ones, while archiver
        // 0 needs a single record.
        std::cout << "wrote " << path.string() << " (" << file.Bytes.size() << " bytes)\n";
    }
    return 0;
}

// Goes through every file even after a failure. Once status is 1 it stays 1, so the exit status
// tells whether any file was unreadable or of unknown kind.
int Dump(const std::vector<std::string>& paths) {
    int status = 0;
    bool first = true;
    for (const std::string& path : paths) {
        if (!first) {
            std::cout << "\n";
        }
        first = false;
        // The semicolon makes the heading a comment in the description syntax, in keeping with the
        // dump that follows it.
        std::cout << "; " << path << "\n";
        const std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(path);
        if (!bytes) {
            std::cerr << "korax-boardfiles: cannot read " << path << "\n";
            status = 1;
            continue;
        }
        // The size goes along with the name because a file under another name is told by its size.
        const BoardFileKind kind = KindOfBoardFile(path, bytes->size());
        // An unknown kind only sets the status; the file is still handed to DumpBoardFile.
        if (kind == BoardFileKind::Unknown) {
            status = 1;
        }
        std::cout << DumpBoardFile(kind, *bytes);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // With argc 0 there is no program name to skip, and starting at argv + 1 would put the start
    // of the range behind its end.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    // The test for an empty list must come first, since arguments[0] does not exist without it.
    // Anything after the help word is ignored.
    if (!arguments.empty() &&
        (arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help")) {
        std::cout << Help;
        return 0;
    }
    // The count must be exact: a missing OUTDIR or a fourth word falls through to the usage text.
    if (arguments.size() == 3 && arguments[0] == "write") {
        return Write(arguments[1], arguments[2]);
    }
    // At least one file is needed, so a bare dump ends in the usage text and Dump is not called
    // with an empty list.
    if (arguments.size() >= 2 && arguments[0] == "dump") {
        return Dump(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
    }
    std::cerr << Synopsis;
    return 2;
}
