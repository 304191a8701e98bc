/*
 * Builds one JSON document, a project name and a tree of nTasks made-up tasks, in a single string.
 * GenerateTaskList creates a generator from the options and calls Run once; Run chooses how deep
 * each task sits and writes the brackets, while WriteTask appends the fields. Both append to the
 * shared m_s in document order, with no later pass over it. Random choices draw from one seeded
 * m_random, so adding, removing or moving a draw shifts the numbers later picks receive. WriteTask
 * leaves its object open, and Run must then either nest subtasks in it or close it.
 */
#include "TaskListGenerator.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

#include "IsoDate.h"

namespace {

// splitmix64: the same sequence on every platform and library, unlike the standard
// distributions.
class CRandom {
public:
    explicit CRandom(std::uint64_t nSeed) : m_nState(nSeed) {}
    std::uint64_t Next()
    {
        // The stored state moves only by this addition; the mixing below works on the copy z. A
        // seed of 0 is therefore as usable as any other.
        std::uint64_t z = (m_nState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A whole number from nLow to nHigh, both included.
    int Range(int nLow, int nHigh)
    {
        // Needs nLow <= nHigh, since nHigh = nLow - 1 would divide by zero. Range(1, 1) can only
        // give 1 but still uses up one number of the sequence.
        return nLow + static_cast<int>(Next() % static_cast<std::uint64_t>(nHigh - nLow + 1));
    }
    // True about once in n calls; n must not be 0.
    bool OneIn(int n) { return Next() % static_cast<std::uint64_t>(n) == 0; }
    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items)
    {
        // The array size is the divisor, so adding an entry to one of the tables below changes
        // what the same seed picks from it.
        return items[Next() % N];
    }

private:
    std::uint64_t m_nState;
};

constexpr std::array<std::string_view, 40> kWords = {
    "review",   "draft",     "budget",    "supplier", "contract", "schedule", "install",   "test",
    "release",  "migrate",   "database",  "meeting",  "report",   "design",   "prototype", "approach",
    "customer", "office",    "network",   "backup",   "server",   "invoice",  "payment",   "training",
    "manual",   "logistics", "warehouse", "tender",   "hiring",   "quarter",  "planning",  "roadmap",
    "cost",     "audit",     "sprint",    "launch",   "floor",    "signage",  "print",     "follow-up"};
// One word in twenty-five, which puts a character beyond ASCII into about a third of the titles.
constexpr std::array<std::string_view, 14> kForeignWords = {"Größe",    "café",       "Übersicht", "naïve",
                                                            "Zürich",   "Ærøskøbing", "Straße",    "crème",
                                                            "brûlée",   "résumé",     "€ budget",  "Kraków",
                                                            "Qualität", "façade"};
constexpr std::array<std::string_view, 20> kFirstNames = {"Anna",   "Jörg",    "Renée",  "Paul",  "Maria",
                                                          "Łukasz", "Sofia",   "Mehmet", "Olga",  "Pierre",
                                                          "Chloé",  "Hiroshi", "Nina",   "Tomás", "Eva",
                                                          "Sven",   "Zoë",     "Ahmed",  "Lena",  "Marco"};
constexpr std::array<std::string_view, 10> kSurnames = {"Dubois", "Müller", "Nowak", "Smith",  "García",
                                                        "Rossi",  "Jensen", "Kovač", "Öztürk", "Tanaka"};
constexpr std::array<std::string_view, 12> kCategories = {"Planning",      "Building",  "Purchasing", "Testing",
                                                          "Documentation", "Marketing", "Legal",      "Finance",
                                                          "Support",       "Design",    "Operations", "Qualität"};
constexpr std::array<std::string_view, 5> kStatuses = {"Open", "In progress", "Waiting", "Review", "Closed"};
// AppendString escapes the quotes in these entries; the angle brackets and the ampersand go into
// the JSON as they are.
constexpr std::array<std::string_view, 8> kSentences = {
    "Check the figures with the supplier before the meeting.",
    "Measure <b>twice</b>, cut once.",
    "The customer asked for a revised offer; see the attached notes.",
    "Größe und Gewicht laut Datenblatt prüfen.",
    "Waiting for approval from the steering group & finance.",
    "Use the template from the last project (v2).",
    "Deadline moved: \"end of quarter\" is now the target.",
    "Notes from the call: three open points, one blocker."};

// The first name changes with each index and the surname after every 20. Index 45 gives 45 % 20 =
// 5 and 45 / 20 = 2, so "Łukasz Nowak". Indexes 0 to 199 are all different; 200 would be "Anna
// Dubois" again.
std::string Person(int nIndex)
{
    std::string s(kFirstNames[static_cast<std::size_t>(nIndex) % kFirstNames.size()]);
    s += ' ';
    s += kSurnames[static_cast<std::size_t>(nIndex) / kFirstNames.size() % kSurnames.size()];
    return s;
}

// Appends sText as a quoted JSON string. Bytes without a case here are copied unchanged, which
// keeps UTF-8 sequences whole.
void AppendString(std::string& s, std::string_view sText)
{
    s += '"';
    for (char c : sText) {
        switch (c) {
        case '"':
            s += "\\\"";
            break;
        case '\\':
            s += "\\\\";
            break;
        case '\n':
            s += "\\n";
            break;
        case '\t':
            s += "\\t";
            break;
        default:
            s += c;
        }
    }
    s += '"';
}

class CGenerator {
public:
    explicit CGenerator(const TaskListGeneratorOptions& options) : m_options(options), m_random(options.nSeed)
    {
        // 200 is 20 first names times 10 surnames, so each combination occurs once.
        for (int i = 0; i < 200; ++i)
            m_people.push_back(Person(i));
    }

    std::string Run()
    {
        // An estimate of the bytes per task, to save reallocations; the string still grows if
        // tasks turn out longer.
        m_s.reserve(static_cast<std::size_t>(m_options.nTasks) * 900);
        m_s += "{\n  \"projectName\": \"Generated project of " + std::to_string(m_options.nTasks) +
               " tasks\",\n  \"tasks\": [";
        // Each task is one level deeper than the one before, as deep or shallower; the first
        // task and every one after a closed level starts its sibling list afresh.
        std::vector<int> positions{0};
        int nDepth = 1;
        for (int nTask = 1; nTask <= m_options.nTasks; ++nTask) {
            int nNext = nDepth;
            if (nTask > 1) {
                // Below 35 goes one level down, unless already at level 6, where it gives a
                // sibling instead. 35 to 74 stays on the level. From 75 up, a level from 1 to the
                // current one is drawn, which can again be the same.
                int r = m_random.Range(0, 99);
                if (r < 35 && nDepth < 6)
                    nNext = nDepth + 1;
                else if (r >= 75)
                    nNext = m_random.Range(1, nDepth);
            }
            if (nTask > 1 && nNext > nDepth) {
                // The previous task's object is still open, so the array becomes its last member
                // and that task the parent.
                m_s += ", \"subtasks\": [";
                positions.push_back(0);
            } else if (nTask > 1) {
                // Closes the previous task itself. Each level left then needs "]}" for its array
                // and the parent holding it: going from level 3 to 1 writes "}]}]}" and then the
                // comma.
                m_s += '}';
                for (int d = nDepth; d > nNext; --d) {
                    m_s += "]}";
                    positions.pop_back();
                }
                m_s += ',';
            }
            nDepth = nNext;
            m_s += "\n";
            m_s.append(static_cast<std::size_t>(nDepth) * 2 + 2, ' ');
            // The position is taken before the increment, so siblings count from 0.
            WriteTask(nTask, positions.back()++);
        }
        // With no tasks nothing is open and the array stays empty. Otherwise the last task and its
        // parents are closed as in the loop, down to level 1.
        if (m_options.nTasks > 0) {
            m_s += '}';
            for (int d = nDepth; d > 1; --d)
                m_s += "]}";
        }
        m_s += "\n  ]\n}\n";
        // A member is not moved implicitly on return, so this avoids copying the whole document.
        // It also leaves m_s unspecified, so Run is good for one call per generator.
        return std::move(m_s);
    }

private:
    // Starts with a comma, so a member must already stand before it in the object. The key is
    // written without escaping.
    void Key(const char* szKey)
    {
        m_s += ", \"";
        m_s += szKey;
        m_s += "\": ";
    }
    void Text(const char* szKey, std::string_view sValue)
    {
        Key(szKey);
        AppendString(m_s, sValue);
    }
    void Number(const char* szKey, long long n)
    {
        Key(szKey);
        m_s += std::to_string(n);
    }
    void Date(const char* szKey, time32_t t)
    {
        Key(szKey);
        AppendString(m_s, FormatIsoDateTime(t));
    }

    // 20 to 80 characters (not bytes), cut where the count is reached.
    std::string Title()
    {
        const int nLength = m_random.Range(20, 80);
        std::string s;
        int nChars = 0;
        while (nChars < nLength) {
            // The OneIn draw comes first and decides which table the second draw uses.
            std::string_view sWord = m_random.OneIn(25) ? m_random.Pick(kForeignWords) : m_random.Pick(kWords);
            if (!s.empty()) {
                s += ' ';
                ++nChars;
            }
            for (std::size_t i = 0; i < sWord.size() && nChars < nLength; ++i) {
                // UTF-8 continuation bytes have the top bits 10. In "é" (C3 A9), C3 starts a
                // character and is counted, while A9 is copied along with it uncounted, so the cut
                // cannot split a character.
                const bool bStartsChar = (static_cast<unsigned char>(sWord[i]) & 0xC0) != 0x80;
                if (bStartsChar && nChars + 1 > nLength)
                    break;
                s += sWord[i];
                nChars += bStartsChar ? 1 : 0;
                // The rest of a character started here.
                while (i + 1 < sWord.size() && (static_cast<unsigned char>(sWord[i + 1]) & 0xC0) == 0x80)
                    s += sWord[++i];
            }
        }
        // The separating space can use up the last character, leaving no room for the next word.
        // The string is never empty here, as nLength is at least 20.
        if (s.back() == ' ')
            s.back() = '.';
        // Only ASCII letters are raised; a first byte of a longer UTF-8 sequence falls outside the
        // range.
        if (s[0] >= 'a' && s[0] <= 'z')
            s[0] = static_cast<char>(s[0] - 'a' + 'A');
        return s;
    }

    std::string Comments()
    {
        std::string s;
        const int nSentences = m_random.Range(1, 4);
        for (int i = 0; i < nSentences; ++i) {
            if (i)
                s += m_random.OneIn(2) ? "\n" : " ";
            s += m_random.Pick(kSentences);
        }
        return s;
    }

    // The reference stays valid because m_people is not changed after the constructor.
    const std::string& RandomPerson() { return m_people[m_random.Next() % m_people.size()]; }

    void WriteTask(int nTask, int nPosition)
    {
        // The title is written by hand because it is the first member and Key would put a comma
        // before it.
        m_s += "{\"title\": ";
        AppendString(m_s, Title());
        Number("id", nTask);
        if (nTask % 3 == 0)
            Text("comments", Comments());
        Text("status", m_random.Pick(kStatuses));
        if (m_random.OneIn(2))
            Text("fileReference", "https://example.org/projects/" + std::to_string(nTask % 977) + "/spec.pdf");
        else
            Text("fileReference", "C:\\Projects\\Plan " + std::to_string(nTask % 977) + "\\notes.doc");
        // Room for '#', six hex digits and the terminating zero. The mask keeps the value to 24
        // bits, and 255 gives "#0000ff".
        char szColor[8];
        std::snprintf(szColor, sizeof szColor, "#%06x", static_cast<unsigned>(m_random.Next() & 0xFFFFFF));
        Text("color", szColor);
        Number("priority", m_random.OneIn(10) ? -1 : m_random.Range(0, 10));
        const bool bDone = m_random.OneIn(5);
        // 100 appears exactly when bDone is set, which also decides whether a doneDate follows.
        Number("percentDone", bDone ? 100 : m_random.Range(0, 99));

        Key("timeEstimate");
        m_s += "{\"amount\": " + std::to_string(m_random.Range(1, 400)) +
               ".5, \"units\": " + std::to_string(m_random.Range(0, 6)) + "}";
        Key("timeSpent");
        m_s += "{\"amount\": " + std::to_string(m_random.Range(0, 300)) +
               ".25, \"units\": " + std::to_string(m_random.Range(0, 6)) + "}";

        // Dates from 2005 to 2030, whole days with some hours in them.
        const time32_t tCreated = 1104537600 + m_random.Range(0, 9000) * 86400 + m_random.Range(0, 23) * 3600;
        const time32_t tStart = tCreated + m_random.Range(0, 60) * 86400;
        const time32_t tDue = tStart + m_random.Range(1, 90) * 86400;
        Date("lastModified", tCreated + m_random.Range(0, 200) * 86400 + m_random.Range(0, 86399));
        // Counted from the start, not from tDue, so a task can be done before or after it was due.
        if (bDone)
            Date("doneDate", tStart + m_random.Range(1, 90) * 86400);
        Date("startDate", tStart);
        Date("dueDate", tDue);
        Date("creationDate", tCreated);
        Number("position", nPosition);
        if (m_random.OneIn(7)) {
            Key("flagged");
            m_s += "true";
        }
        Text("createdBy", RandomPerson());
        Key("allocatedTo");
        m_s += '[';
        const int nPeople = m_random.Range(1, 3);
        // Each draw is independent, so the same person can appear twice in the list.
        for (int i = 0; i < nPeople; ++i) {
            if (i)
                m_s += ", ";
            AppendString(m_s, RandomPerson());
        }
        m_s += ']';
        Text("allocatedBy", RandomPerson());
        Text("category", m_random.Pick(kCategories));
        Number("risk", m_random.Range(0, 10));
        Text("externalId", "EXT-" + std::to_string(100000 + nTask));
        Key("cost");
        // Drawing the decimals from 10 to 99 always gives two digits, without padding.
        m_s += std::to_string(m_random.Range(0, 500000)) + "." + std::to_string(m_random.Range(10, 99));
        // Points only to a lower id, at most 50 back, so dependencies exist already and cannot
        // form a cycle. Task 2 can only get 1, task 60 gets 10 to 59, and the first task has none.
        if (nTask > 1)
            Text("dependency", std::to_string(m_random.Range(std::max(1, nTask - 50), nTask - 1)));
        Key("recurrence");
        // Three in four tasks get 0, and then both specifics are 0 without drawing a number.
        const int nRegularity = m_random.OneIn(4) ? m_random.Range(1, 6) : 0;
        m_s += "{\"regularity\": " + std::to_string(nRegularity) +
               ", \"specific1\": " + std::to_string(nRegularity ? m_random.Range(1, 7) : 0) +
               ", \"specific2\": " + std::to_string(nRegularity ? m_random.Range(0, 12) : 0) +
               ", \"recalcFromDue\": " + (m_random.OneIn(2) ? "true" : "false") + "}";
        Text("version", "1." + std::to_string(m_random.Range(0, 9)) + "." + std::to_string(m_random.Range(0, 99)));
        Key("attributes");
        m_s += "{\"Cost centre\": ";
        AppendString(m_s, "CC-" + std::to_string(m_random.Range(100, 999)));
        m_s += ", \"Phase\": ";
        AppendString(m_s, m_random.Pick(kCategories));
        if (m_random.OneIn(2)) {
            m_s += ", \"Reviewer\": ";
            AppendString(m_s, RandomPerson());
        }
        // Closes only the attributes; the task's own brace is left to Run.
        m_s += '}';
    }

    TaskListGeneratorOptions m_options;
    CRandom m_random;
    std::vector<std::string> m_people;
    std::string m_s;
};

}  // namespace

std::string GenerateTaskList(const TaskListGeneratorOptions& options) { return CGenerator(options).Run(); }
