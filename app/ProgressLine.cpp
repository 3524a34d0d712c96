/*
 * Formats the loading bar and decides when it is worth writing. The cells, the percentage and the
 * tenth all go through `Steps`, so they round the same way. In line mode the writer remembers the
 * last tenth and text shape; in place it keeps the line under the cursor and the last line drawn,
 * and skips a draw that would repeat them. `BreakLine` has to be called before other output goes
 * to the same terminal.
 */
#include "app/ProgressLine.h"

#include <cmath>
#include <ostream>

namespace app {

namespace {
constexpr int kBarCells = 20;
/// Single-precision bar values land just below round fractions (0.29f is 0.28999...); this much
/// is forgiven before rounding down.
constexpr double kRoundingTolerance = 1e-4;
/// Return to the start of the line and clear it.
constexpr std::string_view kRedraw = "\r\x1b[2K";

double Clamped(float value) {
    // Written as a negation so that NaN also becomes 0; converting it to `int` in `Steps` would be
    // undefined.
    if (!(value > 0)) {
        return 0;
    }
    return value > 1 ? 1.0 : static_cast<double>(value);
}

int Steps(float value, int steps) { return static_cast<int>(std::floor(Clamped(value) * steps + kRoundingTolerance)); }
} // namespace

int ProgressPercent(float value) { return Steps(value, 100); }

int ProgressTenth(float value) { return Steps(value, 10); }

std::string FormatProgressLine(float value, std::string_view text, std::string_view suffix) {
    const int filled = Steps(value, kBarCells);
    std::string line = "[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kBarCells - filled), '-');
    line += "] ";
    const std::string percent = std::to_string(ProgressPercent(value));
    // `percent` has one to three characters because the value is clamped to 0..100, so the
    // unsigned subtraction cannot wrap.
    line.append(3 - percent.size(), ' ');
    line += percent;
    line += "% ";
    line += text;
    if (!suffix.empty()) {
        line += "  (";
        line += suffix;
        line += ")";
    }
    return line;
}

std::string TextShape(std::string_view text) {
    std::string shape;
    bool inNumber = false;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        // A '.' counts only after a digit: `1.5 MB of 20 MB` becomes `# MB of # MB`.
        if (digit || (inNumber && c == '.')) {
            if (!inNumber) {
                shape += '#';
            }
            inNumber = true;
            continue;
        }
        inNumber = false;
        shape += c;
    }
    return shape;
}

bool NeedsProgressLine(const std::optional<PrintedProgress>& last, float value, std::string_view text) {
    return !last || last->Tenth != ProgressTenth(value) || last->Shape != TextShape(text);
}

ProgressLineWriter::ProgressLineWriter(std::ostream& out, LineMode mode) : _out(out), _mode(mode) {}

bool ProgressLineWriter::Show(float value, std::string_view text, std::string_view suffix) {
    if (_mode == LineMode::Lines) {
        // The suffix takes no part in the decision, so a new suffix alone writes no line.
        if (!NeedsProgressLine(_lastPrinted, value, text)) {
            return false;
        }
        _lastPrinted = PrintedProgress{ProgressTenth(value), TextShape(text)};
        _out << FormatProgressLine(value, text, suffix) << '\n' << std::flush;
        return true;
    }
    std::string line = FormatProgressLine(value, text, suffix);
    if (_onScreen && *_onScreen == line) {
        return false;
    }
    if (!_onScreen && _lastDrawn && *_lastDrawn == line) {
        // Still readable above whatever interrupted it; it comes back at its next change.
        return false;
    }
    _out << kRedraw << line << std::flush;
    _lastDrawn = line;
    _onScreen = std::move(line);
    return true;
}

void ProgressLineWriter::BreakLine() {
    // In line mode `_onScreen` is never set, so this does nothing.
    if (_onScreen) {
        _out << '\n' << std::flush;
        _onScreen.reset();
    }
}

} // namespace app
