// The door's housekeeping: the status line on row 25, time charged in whole
// minutes, the output-stall watch, screen save and restore, and leaving.
// Everything here is shown on the local screen only, except the last words
// to the caller, which are sent without waiting.
//
// A lost call (the caller hung up, the connection broke, a signal asked the
// door to end) is one more way out through Leave, so the node is free again
// at once and the exit handler still runs.
#include <algorithm>

#include "door/ansi_sequences.h"
#include "door/colours.h"
#include "door/door_link.h"
#include "door/session_log.h"
#include "platform/system/end_of_run.h"
#include "platform/system/services.h"
#include "startup/settings.h"
#include "util/local_keys.h"

namespace korax::door {

namespace {

constexpr int StatusRow = platform::ScreenRows;
constexpr int MainWindowBottom = platform::ScreenRows - 1;

void SetLocalColours(std::uint8_t foreground, std::uint8_t background) {
    platform::Screen().SetTextAttribute(static_cast<std::uint8_t>(
        (foreground & 0x0F) | (foreground & 0xF0 ? 0x80 : 0) | (background & 0x07) << 4));
}

void MainWindow() {
    platform::Screen().SetWindow(1, 1, platform::ScreenColumns, MainWindowBottom);
}

void StatusWindow() {
    platform::Screen().SetWindow(1, StatusRow, platform::ScreenColumns, StatusRow);
}

void GotoCursor(CursorPosition position) {
    platform::Screen().GotoXY(position.Column, position.Row);
}

}  // namespace

void DoorLink::DrawStatusLine() {
    platform::CellScreen& screen = platform::Screen();
    const CursorPosition cursor = LocalCursor();
    StatusWindow();
    SetLocalColours(Colour::Black, Colour::LightGrey);
    screen.ClearWindow();
    screen.GotoXY(1, 1);
    screen.WriteText("User:  " + CallerName);
    screen.GotoXY(42, 1);
    screen.WriteText("Time Left:  " + std::to_string(MinutesLeft));
    screen.GotoXY(70, 1);
    screen.WriteText("Node:  " + std::to_string(NodeNumber));
    if (platform::SessionPublisher* watch = platform::Installed().Watch) {
        watch->SetSession({NodeNumber, MinutesLeft, CallerName});
    }
    MainWindow();
    SetLocalColours(Colour::LightGrey, Colour::Black);
    GotoCursor(cursor);
}

void DoorLink::ClearStatusLine() {
    platform::CellScreen& screen = platform::Screen();
    const CursorPosition cursor = LocalCursor();
    const std::uint8_t attribute = screen.TextAttribute();
    StatusWindow();
    SetLocalColours(Colour::LightGrey, Colour::Black);
    screen.ClearWindow();
    MainWindow();
    screen.SetTextAttribute(attribute);
    GotoCursor(cursor);
}

bool DoorLink::CheckTime() {
    // Called at every write and key, mostly within the same second: the
    // seconds are reckoned again only when the reading or the reference moved.
    const util::DateTime reading = util::CurrentDateTime();
    if (!(reading == checkedTime_ && ReferenceTime == checkedReference_)) {
        checkedNow_ = util::PackDateTime(reading);
        checkedElapsed_ = util::SecondsBetween(util::PackDateTime(ReferenceTime), checkedNow_);
        checkedTime_ = reading;
        checkedReference_ = ReferenceTime;
    }
    const util::PackedDateTime now = checkedNow_;
    const std::int32_t elapsed = checkedElapsed_;
    if (elapsed >= 60) {
        const std::int32_t minutes = elapsed / 60;
        MinutesLeft =
            static_cast<std::uint16_t>(minutes >= MinutesLeft ? 0 : MinutesLeft - minutes);
        ReferenceTime = util::UnpackDateTime(now);
        // The reckoning for the new reference: the reading is its moment.
        checkedReference_ = ReferenceTime;
        checkedElapsed_ = 0;
        DrawStatusLine();
    }
    if (MinutesLeft != 0) {
        return false;
    }
    Log().NoteEndReason(EndReason::OutOfTime);
    SetLocalColours(Colour::LightRed, Colour::Black);
    if (AnsiEnabled) {
        SendNoWait(ColourSequence(Colour::LightRed, Colour::Black));
    }
    platform::Screen().WriteText("\r\nOUT OF TIME!\r\n\r\n");
    SendNoWait("\n\rOUT OF TIME!\n\r");
    return true;
}

void DoorLink::WaitForKeyOrMinute() {
    // CheckTime charges once the packed reading is 60 seconds past the
    // reference. The reference's seconds are even and packing cuts the
    // reading's down to even, so that is the second the full reading is 60
    // seconds past it; the odd second packing cut off is counted back in.
    // A wait never reaches further than a minute: a clock set back (the
    // reference then lies ahead) is looked at again a minute later.
    const std::int32_t elapsed = checkedElapsed_ + (checkedTime_.Sec & 1);
    const int seconds = static_cast<int>(std::clamp<std::int32_t>(60 - elapsed, 1, 60));
    const util::DateTime& now = checkedTime_;
    platform::Waiter().WaitForInputUntil(
        platform::ClockReading{now.Year, now.Month, now.Day, now.Hour, now.Min, now.Sec}, seconds);
}

std::chrono::milliseconds DoorLink::TimeLeft() {
    const std::int32_t elapsed = util::SecondsBetween(util::PackDateTime(ReferenceTime),
                                                      util::PackDateTime(util::CurrentDateTime()));
    const std::int64_t seconds = std::int64_t{MinutesLeft} * 60 - elapsed;
    return std::chrono::seconds(std::max<std::int64_t>(seconds, 0));
}

void DoorLink::OutputStalled() {
    StallStartMinutes = MinutesLeft;
    util::GetTextColours(StallForeground, StallBackground);
    StallCursor = LocalCursor();
    StatusWindow();
    SetLocalColours(Colour::LightBlue, Colour::LightGrey);
    platform::Screen().GotoXY(60, 1);
    platform::Screen().WriteText("OBF");
    // The sysop sees the stall while it lasts, not only once it is over.
    platform::View().PresentIfDue(platform::Screen());
}

void DoorLink::OutputStillStalled() {
    platform::View().PresentIfDue(platform::Screen());
    if (startup::Settings.OverflowWait + MinutesLeft <= StallStartMinutes) {
        MainWindow();
        GotoCursor(StallCursor);
        SetLocalColours(Colour::LightRed, Colour::Black);
        platform::Screen().WriteText("\r\n\r\nOUTPUT BUFFER OVERFLOW!\r\n\r\n");
        Log().NoteEndReason(EndReason::OutputOverflow);
        Leave();
    }
    if (CheckTime()) {
        Leave();
    }
    // A line whose caller has gone takes nothing: the stall is a lost call.
    RefreshStatus();
    if (CallLost()) {
        MainWindow();
        GotoCursor(StallCursor);
        SetLocalColours(StallForeground, StallBackground);
        Leave();
    }
}

bool DoorLink::CallLost() {
    if (platform::Waiter().EndRequested()) {
        Log().NoteEndReason(EndReason::Signal);
        return true;
    }
    if (!IsRemote()) {
        return false;
    }
    const bool carrier = (Status & CarrierDetect) != 0;
    carrierSeen_ = carrierSeen_ || carrier;
    if (carrierSeen_ && !carrier) {
        Log().NoteEndReason(EndReason::LostCall);
        return true;
    }
    return false;
}

void DoorLink::OutputResumed() {
    platform::CellScreen& screen = platform::Screen();
    for (int column = 60; column <= 62; ++column) {
        screen.BiosWriteCell(column, StatusRow, ' ', 0x70);
    }
    MainWindow();
    GotoCursor(StallCursor);
    SetLocalColours(StallForeground, StallBackground);
}

void DoorLink::SaveScreen() {
    SavedCursor = LocalCursor();
    platform::Screen().ReadScreen(ScreenBuffer);
    GotoCursor(SavedCursor);
}

void DoorLink::RestoreScreen() {
    platform::CellScreen& screen = platform::Screen();
    if (platform::Installed().Video.DirectVideo) {
        screen.WriteScreen(ScreenBuffer);
    } else {
        // Through the video BIOS: rows 1 to 24, cell by cell.
        for (int row = 1; row <= MainWindowBottom; ++row) {
            for (int column = 1; column <= platform::ScreenColumns; ++column) {
                const std::size_t offset = ((row - 1) * platform::ScreenColumns + (column - 1)) * 2;
                screen.BiosWriteCell(column, row, ScreenBuffer[offset], ScreenBuffer[offset + 1]);
            }
        }
    }
    GotoCursor(SavedCursor);
}

void DoorLink::Leave() {
    platform::CellScreen& screen = platform::Screen();
    SetLocalColours(Colour::LightRed, Colour::Black);
    if (AnsiEnabled) {
        SendNoWait(ColourSequence(Colour::LightRed, Colour::Black));
    }
    const platform::Window window = screen.CurrentWindow();
    const int absoluteColumn = window.Left + screen.CursorColumn() - 1;
    const int absoluteRow = window.Top + screen.CursorRow() - 1;
    StatusWindow();
    screen.ClearWindow();
    screen.SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows);
    screen.GotoXY(absoluteColumn, absoluteRow);
    screen.WriteText("\r\nExiting KORAX. . .\r\n\r\n");
    SendNoWait("\n\rExiting KORAX. . .\n\r");
    Done(false, true);
    Log().End(*this);
    platform::View().Present(screen);
    platform::EndProgram();
}

}  // namespace korax::door
