/*
 * Supplies answers from a fixed yes, a script or typed lines, all through Next and the AnswerPoll
 * it returns. Words from a script or typed line pass through Trimmed, ParseAnswer and one name
 * table. A script is parsed whole up front, so a bad word shows at load; typed lines are parsed
 * one by one when a question asks. No lock guards the script position or the line queue, so calls
 * must stay on one thread.
 */
#include "app/Answers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <sstream>
#include <utility>

namespace app {

namespace {

// Names must be lower case, since ParseAnswer lowers the input but not these. An Answer without a
// row here cannot be parsed, and AnswerName gives "?" for it.
constexpr std::array<std::pair<Answer, std::string_view>, 5> kAnswerNames{{
    {Answer::Confirm, "confirm"},
    {Answer::Cancel, "cancel"},
    {Answer::Back, "back"},
    {Answer::Agree, "agree"},
    {Answer::Quit, "quit"},
}};

// The result is a view into the caller's characters and must not outlive them. A carriage return
// counts as blank, so files with CRLF line ends parse too.
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

AnswerPoll Ready(Answer answer, std::string origin) {
    AnswerPoll poll;
    poll.Status = AnswerPoll::State::Ready;
    poll.Value = answer;
    poll.Origin = std::move(origin);
    return poll;
}

AnswerPoll Exhausted(std::string message) {
    AnswerPoll poll;
    poll.Status = AnswerPoll::State::Exhausted;
    poll.Message = std::move(message);
    return poll;
}

} // namespace

// The size test comes first because std::equal would otherwise read past a shorter name. " Back "
// is trimmed to 4 characters, compared as "back" and gives Answer::Back; an empty word matches no
// row.
std::optional<Answer> ParseAnswer(std::string_view word) {
    word = Trimmed(word);
    for (const auto& [answer, name] : kAnswerNames) {
        if (word.size() == name.size() &&
            std::equal(word.begin(), word.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            })) {
            return answer;
        }
    }
    return std::nullopt;
}

std::string_view AnswerName(Answer answer) {
    for (const auto& [value, name] : kAnswerNames) {
        if (value == answer) {
            return name;
        }
    }
    return "?";
}

std::string_view QuestionName(Question question) {
    return question == Question::Agreement ? "the agreement screen" : "a box";
}

AnswerPoll YesAnswers::Next(Question question) {
    return Ready(question == Question::Agreement ? Answer::Agree : Answer::Confirm, "--yes");
}

ScriptedAnswers::ScriptedAnswers(std::vector<Line> answers, std::string sourceName)
    : _answers(std::move(answers)), _sourceName(std::move(sourceName)) {}

engine::Result<std::shared_ptr<ScriptedAnswers>> ScriptedAnswers::Parse(std::string_view text, std::string sourceName) {
    std::vector<Line> answers;
    std::istringstream lines{std::string(text)};
    std::string line;
    // Skipped lines are counted too, so numbers match the file: for a '#' line, an empty line and
    // "agree", the stored Number is 3.
    for (std::size_t number = 1; std::getline(lines, line); ++number) {
        const std::string_view word = Trimmed(line);
        if (word.empty() || word.front() == '#') {
            continue;
        }
        const auto answer = ParseAnswer(word);
        if (!answer) {
            return engine::Result<std::shared_ptr<ScriptedAnswers>>::Fail(
                sourceName + " line " + std::to_string(number) + ": \"" + std::string(word) +
                "\" is no answer (expected confirm, cancel, back, agree or quit)");
        }
        answers.push_back(Line{*answer, number});
    }
    // The constructor is private, so std::make_shared cannot call it.
    return engine::Result<std::shared_ptr<ScriptedAnswers>>::Ok(
        std::shared_ptr<ScriptedAnswers>(new ScriptedAnswers(std::move(answers), std::move(sourceName))));
}

// An empty file loads as a script without answers; the first question then gets Exhausted.
engine::Result<std::shared_ptr<ScriptedAnswers>> ScriptedAnswers::Load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return engine::Result<std::shared_ptr<ScriptedAnswers>>::Fail("cannot read the answers file " + file.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), "answers file " + file.string());
}

// The question only words the message; whether the answer fits it is not checked here. Running out
// leaves _next alone, so later calls report Exhausted again.
AnswerPoll ScriptedAnswers::Next(Question question) {
    if (_next >= _answers.size()) {
        return Exhausted("gameshell: the " + _sourceName + " ran out while " + std::string(QuestionName(question)) +
                         " was waiting for an answer");
    }
    const Line& line = _answers[_next++];
    return Ready(line.Value, _sourceName + " line " + std::to_string(line.Number));
}

LineAnswers::LineAnswers(std::string sourceName) : _sourceName(std::move(sourceName)) {}

void LineAnswers::Push(std::string line) { _lines.push_back(std::move(line)); }

void LineAnswers::End() { _ended = true; }

AnswerPoll LineAnswers::Next(Question question) {
    // Queued lines are served before _ended counts, so lines pushed before End still get their
    // turn.
    if (_lines.empty()) {
        if (_ended) {
            return Exhausted("gameshell: " + _sourceName + " ended while " + std::string(QuestionName(question)) +
                             " was waiting for an answer");
        }
        return AnswerPoll{};
    }
    const std::string line = std::move(_lines.front());
    _lines.pop_front();
    if (Trimmed(line).empty()) {
        return Ready(question == Question::Agreement ? Answer::Agree : Answer::Confirm, _sourceName);
    }
    if (const auto answer = ParseAnswer(line)) {
        return Ready(*answer, _sourceName);
    }
    // The bad line has already left the queue, so the next call moves on to the one after it.
    AnswerPoll poll;
    poll.Status = AnswerPoll::State::Unreadable;
    poll.Origin = _sourceName;
    poll.Message = "\"" + std::string(Trimmed(line)) + "\" is no answer";
    return poll;
}

} // namespace app
