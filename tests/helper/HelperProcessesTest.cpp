// The count of attached helpers across real processes of one user.
#include "tests/helper/HelperFixture.h"

#include "addon/catalogue/CatalogueDb.h"
#include "tests/support/TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

// Starts real probe processes, steers them through pipes and checks that the helpers in them share
// one count. A probe answers after its SetSite call has returned, so the test can look at the
// count and the coupon marks straight after a successful Send. Reading the marks sets them again,
// so a later attach has something to reset; a mark found missing shows that the helper just
// attached took itself for the first.
extern char** environ;

namespace vantro::test {
namespace {

// A probe process driven line by line through pipes.
class Probe {
public:
    Probe()
    {
        int in[2], out[2];
        // Close-on-exec keeps a later probe from inheriting this one's pipe ends; a copy of the
        // write end held elsewhere would hide the end of input. The copies made as descriptors 0
        // and 1 stay open.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = (BuildDir() / "tests" / "helper_probe").string();
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            throw std::runtime_error("spawn " + program);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_in = fdopen(in[1], "w");
        m_out = fdopen(out[0], "r");
    }
    ~Probe() { Finish(); }

    // Sends a command and waits for its answer.
    bool Send(const char* command)
    {
        std::fprintf(m_in, "%s\n", command);
        // Without the flush the command stays in the stdio buffer, and the read below waits
        // forever.
        std::fflush(m_in);
        char answer[16] = {};
        return std::fgets(answer, sizeof answer, m_out) && std::string(answer) == "ok\n";
    }
    // Ends the input and waits for the exit status.
    int Finish()
    {
        // Lets the destructor follow an explicit Finish or Kill: the second call returns the
        // stored status.
        if (m_pid <= 0) return m_status;
        // The input closes before the wait, since the probe leaves its loop at end of input.
        std::fclose(m_in);
        std::fclose(m_out);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        // Death by a signal is told apart from an exit: SIGKILL, number 9, gives 137.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
    }
    void Kill()
    {
        if (m_pid > 0) kill(m_pid, SIGKILL);
        Finish();
    }

private:
    pid_t m_pid = -1;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
    int m_status = -1;
};

class HelperProcessesTest : public HelperTest {
protected:
    void SetUp() override
    {
        HelperTest::SetUp();
        std::filesystem::create_directories(m_env.catalogueFile().parent_path());
        CCatalogueDb db(m_env.catalogueFile().wstring());
        ASSERT_TRUE(db.RecreateCouponTable());
        ASSERT_TRUE(db.InsertCoupons({CouponRecord{L"shop.test", L"2", L"1", L"77", false}}));
        // The first look marks the new coupon as visited.
        Visited();
    }
    // Whether the shop's coupons were marked visited; marks them again.
    bool Visited()
    {
        CCatalogueDb db(m_env.catalogueFile().wstring());
        CouponList coupons;
        db.FindCoupons(L"shop.test", coupons);
        return !coupons.empty() && coupons[0].visited;
    }
};

TEST_F(HelperProcessesTest, FirstAttachmentAcrossProcessesResetsVisitedMarks)
{
    Probe first, second;
    ASSERT_TRUE(first.Send("attach"));
    EXPECT_FALSE(Visited());  // the session's first helper reset them
    EXPECT_EQ(InstanceCounter::Peek(), 1u);

    ASSERT_TRUE(second.Send("attach"));
    EXPECT_TRUE(Visited());  // the second process's helper did not
    EXPECT_EQ(InstanceCounter::Peek(), 2u);

    ASSERT_TRUE(first.Send("detach"));
    EXPECT_EQ(InstanceCounter::Peek(), 1u);
    ASSERT_TRUE(second.Send("detach"));
    EXPECT_EQ(InstanceCounter::Peek(), std::nullopt);
    EXPECT_EQ(first.Finish(), 0);
    EXPECT_EQ(second.Finish(), 0);

    Probe third;
    ASSERT_TRUE(third.Send("attach"));
    EXPECT_FALSE(Visited());  // every helper had gone: this one is the first again
    ASSERT_TRUE(third.Send("detach"));
}

TEST_F(HelperProcessesTest, ProcessThatDiesAttachedTakesItsCountWithIt)
{
    {
        Probe crashed;
        ASSERT_TRUE(crashed.Send("attach"));
        EXPECT_FALSE(Visited());
        // Killed without a detach, so nothing in the probe gets to lower the count.
        crashed.Kill();
    }
    EXPECT_EQ(InstanceCounter::Peek(), std::nullopt);
    Probe next;
    ASSERT_TRUE(next.Send("attach"));
    EXPECT_EQ(InstanceCounter::Peek(), 1u);
    EXPECT_FALSE(Visited());
    ASSERT_TRUE(next.Send("detach"));
}

}  // namespace
}  // namespace vantro::test
