// OpenSceneGraph's notes as the program's own lines on stderr: each line of a
// note prefixed, nothing on stdout, and only warnings and worse unless
// OSG_NOTIFY_LEVEL asks for more.

#include <ConsoleNotifyHandler.h>

#include <gtest/gtest.h>

#include <osg/Notify>
#include <osg/ref_ptr>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// What `write` puts on fd 2 (and on fd 1, which must stay empty).
struct Written {
    std::string stderrText, stdoutText;
};

// Points fds 1 and 2 at pipes while `write` runs, then restores them and drains the pipes. Working
// on descriptors catches output from stdio, C++ streams and plain write() alike.
Written captured(const std::function<void()>& write)
{
    // Text buffered earlier must reach the real outputs, not the pipes.
    std::fflush(stdout);
    std::fflush(stderr);
    int errPipe[2], outPipe[2];
    // The write ends are still open when the pipes are read, so a blocking read would wait forever
    // on an empty pipe. Non-blocking, it returns -1 and ends the loop.
    EXPECT_EQ(pipe2(errPipe, O_NONBLOCK), 0);
    EXPECT_EQ(pipe2(outPipe, O_NONBLOCK), 0);
    const int savedErr = dup(2), savedOut = dup(1);
    dup2(errPipe[1], 2);
    dup2(outPipe[1], 1);
    write();
    // Stdout may still hold text in its buffer; flushed after the restore, it would miss the pipe
    // and the check for an empty stdout would prove nothing.
    std::fflush(stdout);
    dup2(savedErr, 2);
    dup2(savedOut, 1);
    Written result;
    for (auto [fd, text] : {std::pair{errPipe[0], &result.stderrText}, std::pair{outPipe[0], &result.stdoutText}}) {
        char buffer[4096];
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
            text->append(buffer, static_cast<std::size_t>(got));
    }
    for (int fd : {errPipe[0], errPipe[1], outPipe[0], outPipe[1], savedErr, savedOut})
        close(fd);
    return result;
}

struct NoteCase {
    const char* name;
    const char* note;
    const char* printed;
};

// GoogleTest finds this by argument type, and PrintToStringParamName() builds the test's name from
// it. Names must therefore be unique within the suite and use only letters, digits and
// underscores.
void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }

class NoteLines : public testing::TestWithParam<NoteCase> {};

TEST_P(NoteLines, EachLineIsOneOfTheProgramsOnStderr)
{
    // Called directly rather than through osg::notify(), so the library's notify level does not
    // filter the note beforehand.
    osg::ref_ptr<ConsoleNotifyHandler> handler = new ConsoleNotifyHandler;
    const Written written = captured([&] { handler->notify(osg::WARN, GetParam().note); });
    EXPECT_EQ(written.stderrText, GetParam().printed);
    EXPECT_EQ(written.stdoutText, "");
}

// The cases fix the line splitting: a missing line end is added, a carriage return before it is
// dropped, and empty lines print nothing, not even a prefix.
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteLines,
    testing::Values(NoteCase{"oneLine", "Warning: detected OpenGL error\n",
                             "swapmeter: OpenSceneGraph: Warning: detected OpenGL error\n"},
                    NoteCase{"twoLines", "first\nsecond\n",
                             "swapmeter: OpenSceneGraph: first\nswapmeter: OpenSceneGraph: second\n"},
                    NoteCase{"noLineEnd", "flushed", "swapmeter: OpenSceneGraph: flushed\n"},
                    NoteCase{"carriageReturn", "dos\r\n", "swapmeter: OpenSceneGraph: dos\n"},
                    NoteCase{"emptyLinesDropped", "\n\nlonely\n\n", "swapmeter: OpenSceneGraph: lonely\n"},
                    NoteCase{"nothing", "", ""}),
    testing::PrintToStringParamName());

struct LevelCase {
    const char* name;
    const char* variable; // set to DEBUG_INFO before install; nullptr: neither is set
    // Both the level expected after install() and what decides which notes should appear.
    osg::NotifySeverity level;
};

void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.name; }

class NoteLevel : public testing::TestWithParam<LevelCase> {};

// Through the library's own stream, as its code notes things.
TEST_P(NoteLevel, NoticesOnlyWhenAskedFor)
{
    const LevelCase& c = GetParam();
    // Both spellings are cleared, so a variable inherited from the developer's shell cannot change
    // the result.
    unsetenv("OSG_NOTIFY_LEVEL");
    unsetenv("OSGNOTIFYLEVEL");
    if (c.variable)
        setenv(c.variable, "DEBUG_INFO", 1);
    // Starting from the most verbose level makes the "unset" case meaningful: install() itself has
    // to bring it down to WARN.
    osg::setNotifyLevel(osg::DEBUG_INFO); // as the library reads the variable, at its first note
    ConsoleNotifyHandler::install();
    EXPECT_EQ(osg::getNotifyLevel(), c.level);
    const Written written = captured([] {
        osg::notify(osg::WARN) << "a warning" << std::endl;
        osg::notify(osg::NOTICE) << "a notice" << std::endl;
    });
    const std::string warning = "swapmeter: OpenSceneGraph: a warning\n";
    // A higher severity value means more detail. WARN is below NOTICE, so only the warning is
    // expected; DEBUG_INFO is above it, so both lines are.
    EXPECT_EQ(written.stderrText, c.level >= osg::NOTICE ? warning + "swapmeter: OpenSceneGraph: a notice\n" : warning);
    EXPECT_EQ(written.stdoutText, "");
    // The environment belongs to the whole process, so a variable left set would reach later
    // tests.
    if (c.variable)
        unsetenv(c.variable);
}

INSTANTIATE_TEST_SUITE_P(Levels, NoteLevel,
                         testing::Values(LevelCase{"unset", nullptr, osg::WARN},
                                         LevelCase{"osgNotifyLevel", "OSG_NOTIFY_LEVEL", osg::DEBUG_INFO},
                                         LevelCase{"osgnotifylevel", "OSGNOTIFYLEVEL", osg::DEBUG_INFO}),
                         testing::PrintToStringParamName());

} // namespace
