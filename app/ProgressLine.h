#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace app {

/// How the progress line reaches the output: redrawn in place on a terminal, or as separate lines
/// (pipes, files, logs) where only meaningful changes get a line.
enum class LineMode { InPlace, Lines };

/// The bar value 0 to 1 as a whole percentage, clamped to 0..100 and rounded down (with a tolerance
/// for single-precision values such as 0.29f), so 100% only shows once the bar is full.
int ProgressPercent(float value);
/// Which tenth of the bar the value is in: 0 to 10.
int ProgressTenth(float value);

/// "[##########----------]  50% text", with "  (suffix)" appended when a suffix is given.
std::string FormatProgressLine(float value, std::string_view text, std::string_view suffix = {});

/// The text with every number (a run of digits, with any '.' inside) replaced by '#': two texts of
/// the same shape differ only in ticking counts, such as the download line's byte and file counts.
std::string TextShape(std::string_view text);

/// What was last written in line mode.
struct PrintedProgress {
    int Tenth = 0;
    std::string Shape;
};

/// Line mode's rule: a line for the first state, for a change of text (beyond ticking numbers), and
/// for every new tenth of the bar (either way: the bar restarts at 0 when the download begins).
bool NeedsProgressLine(const std::optional<PrintedProgress>& last, float value, std::string_view text);

/// Writes the progress line to a stream by the rules of its mode. Main thread only.
class ProgressLineWriter {
public:
    /// `out` must outlive the writer.
    ProgressLineWriter(std::ostream& out, LineMode mode);

    /// Draws the bar if it should; returns whether anything was written.
    bool Show(float value, std::string_view text, std::string_view suffix = {});
    /// Before other output: ends an in-place line, so the next output starts on a fresh line. The bar
    /// is drawn again at its next change.
    void BreakLine();
    LineMode Mode() const { return _mode; }

private:
    std::ostream& _out;
    LineMode _mode;
    /// In place: the line on screen, when the cursor is still on it.
    std::optional<std::string> _onScreen;
    std::optional<std::string> _lastDrawn;
    std::optional<PrintedProgress> _lastPrinted;
};

} // namespace app
