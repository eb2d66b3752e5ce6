// Scanner drivers cancel their reader threads only where that is safe.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

namespace {

int effectiveType(int requested)
{
    int previous = 0, effective = 0;
    pthread_setcanceltype(requested, &previous);
    pthread_setcanceltype(previous, &effective);
    return effective;
}

}  // namespace

TEST(DriverCancelTest, DriversGetDeferredCancellationOthersWhatTheyAsk)
{
    void* driver = dlopen(CANCEL_PROBE_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(driver, nullptr) << dlerror();
    auto probe = reinterpret_cast<int (*)(int)>(dlsym(driver, "probeCancelType"));
    ASSERT_NE(probe, nullptr);

    EXPECT_EQ(probe(PTHREAD_CANCEL_ASYNCHRONOUS), PTHREAD_CANCEL_DEFERRED);
    EXPECT_EQ(probe(PTHREAD_CANCEL_DEFERRED), PTHREAD_CANCEL_DEFERRED);
    // The program's own code is not a driver.
    EXPECT_EQ(effectiveType(PTHREAD_CANCEL_ASYNCHRONOUS), PTHREAD_CANCEL_ASYNCHRONOUS);
    EXPECT_EQ(effectiveType(PTHREAD_CANCEL_DEFERRED), PTHREAD_CANCEL_DEFERRED);
    dlclose(driver);
}
