#include "compat/sdl/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

// The heap allocations of this program's threads while `counting` is set.
namespace
{
thread_local bool counting = false;
thread_local long counted = 0;
} // namespace

void* operator new(std::size_t size)
{
    if (counting)
        ++counted;
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

using namespace Fm3;

namespace
{

// Without the video subsystem the pump hands out only the messages posted.
TEST(MessagePump, PostedMessagesComeOutInOrderAndTheRoomIsReused)
{
    MessagePump pump;
    WindowMessage message;
    EXPECT_FALSE(pump.Peek(message));

    // A few at a time, taken while more are posted: first in, first out.
    pump.PostQuit(1);
    pump.PostQuit(2);
    ASSERT_TRUE(pump.Peek(message));
    EXPECT_EQ(message.kind, WindowMessage::Quit);
    EXPECT_EQ(message.code, 1);
    pump.PostQuit(3);
    for (int expected : {2, 3})
    {
        ASSERT_TRUE(pump.Peek(message));
        EXPECT_EQ(message.code, expected);
    }
    EXPECT_FALSE(pump.Peek(message));

    // A long steady flow, a few messages a frame, allocates nothing once the
    // room is there.
    counted = 0;
    counting = true;
    int taken = 0;
    bool inOrder = true;
    for (int frame = 0; frame < 20000; ++frame)
    {
        for (int i = 0; i < 3; ++i)
            pump.PostQuit(frame * 3 + i);
        while (pump.Peek(message))
            inOrder = inOrder && message.code == taken++;
    }
    counting = false;
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(taken, 60000);
    EXPECT_EQ(counted, 0);
}

} // namespace
