/*
 * Checks that the updater's lock is held per game and edition. The test first plays the other
 * updater by creating the named mutex itself, then sets the global state and calls
 * AcquireUpdaterMutex as a start would.
 */
#include "tools/updater/shell/UpdaterMutex.h"

#include "tools/updater/UpdaterTestSupport.h"
#include "compat/os/NamedMutex.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Fm3;

class UpdaterMutex : public UpdaterTest::UpdaterFolder
{
};

TEST_F(UpdaterMutex, ASecondUpdaterOfTheSameGameAndEditionGivesUp)
{
    bool existed = false;
    std::unique_ptr<NamedMutex> other(NamedMutex::Create(u"HalvorineUpdater-alpha-de", existed));
    ASSERT_TRUE(other);
    Updater().game = String("alpha");
    Updater().edition = String("de");
    EXPECT_FALSE(AcquireUpdaterMutex());
    EXPECT_EQ(UpdaterTest::Waits(), std::vector<int>(11, 1000));
    EXPECT_NE(ReadFileText("updater.log").find("Another Updater is still running. Exiting...\r\n"),
              std::string::npos);

    // Another edition runs at once.
    UpdaterTest::Waits().clear();
    Updater().edition = String("fr");
    EXPECT_TRUE(AcquireUpdaterMutex());
    EXPECT_TRUE(UpdaterTest::Waits().empty());

    // Once the first lets go, the same game and edition may run.
    ReleaseUpdaterMutex();
    other.reset();
    Updater().edition = String("de");
    EXPECT_TRUE(AcquireUpdaterMutex());
    // Creating the name again gives null and sets existed, which proves that AcquireUpdaterMutex
    // really holds the lock.
    std::unique_ptr<NamedMutex> third(NamedMutex::Create(u"HalvorineUpdater-alpha-de", existed));
    EXPECT_FALSE(third);
    EXPECT_TRUE(existed);
}
