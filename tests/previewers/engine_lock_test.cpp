// Two identify calls at once, as when the details previewer identifies a
// file while the finder's search worker does: each caller gets the answer it
// would get alone, one call waits for the other, and StopFile never waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/api/zvengine.h"
#include "tests/support/corpus.h"

namespace {

struct Answer {
    int32_t format = -1;
    std::string summary;
    uint32_t size = 0;
    bool operator==(const Answer &) const = default;
};

Answer Identify(PFN_IdentifyFileEX identify, const std::string &path) {
    auto rec = std::make_unique<FileIdRecord>();
    std::memset(rec.get(), 0, sizeof *rec);
    std::strncpy(rec->szFile, path.c_str(), sizeof rec->szFile - 1);
    rec->dwStages = 1;
    rec->dwMetadata = ZV_META_COLLECT;
    rec->dwSearchDepth = 1;
    rec->dwSummaryLength = 255;
    rec->dwReplaceCRLF = 1;
    identify(rec.get());
    return {rec->nFormat, rec->szSummary, rec->dwFileSize};
}

TEST(EngineLock, ConcurrentIdentifyCallsGetTheirOwnAnswers) {
    const std::vector<std::string> files = {
        zv::test::CorpusPath("fetched/tika/testPDF.pdf"),
        zv::test::CorpusPath("fetched/tika/baseball.jpg"),
        zv::test::CorpusPath("made/music/demo_timidity.wav"),
    };
    for (const auto &f : files)
        if (!std::ifstream(f).good()) GTEST_SKIP() << "corpus file missing: " << f;
    void *engine = ::dlopen((std::string(VARNIX_BIN_DIR) + "/libzvengine.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine, nullptr) << ::dlerror();
    auto identify = reinterpret_cast<PFN_IdentifyFileEX>(::dlsym(engine, "IdentifyFileEX"));
    auto stop = reinterpret_cast<PFN_StopFile>(::dlsym(engine, "StopFile"));
    ASSERT_TRUE(identify && stop);

    std::vector<Answer> alone;
    for (const auto &f : files) alone.push_back(Identify(identify, f));
    EXPECT_NE(alone[0].format, alone[1].format);

    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (std::size_t t = 0; t < files.size(); ++t)
        callers.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i)
                if (!(Identify(identify, files[t]) == alone[t])) ++wrong;
        });
    for (auto &c : callers) c.join();
    EXPECT_EQ(wrong.load(), 0);

    // A call held in a slow stage until StopFile: a second call, even one
    // that would end at once (a missing file), waits for it and so can never
    // clear the first call's stop flag or share its working storage.
    ::setenv("VARNIX_TEST_SLOW_STAGE_MS", "20000", 1);
    std::atomic<int> order{0}, firstDone{0}, secondDone{0};
    std::atomic<bool> entering{false};
    std::thread first([&] {
        entering = true;
        Identify(identify, files[0]);
        firstDone = ++order;
    });
    // Time for the first call to take the engine, even on a busy machine.
    while (!entering) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::thread second([&] {
        Identify(identify, "/nonexistent/varnix-lock-test");
        secondDone = ++order;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(secondDone.load(), 0) << "the second call ran beside the first";
    EXPECT_EQ(stop(), 0);  // StopFile takes no lock
    first.join();
    second.join();
    ::unsetenv("VARNIX_TEST_SLOW_STAGE_MS");
    // Both end; which thread counts itself first after the first call has
    // let go of the engine is up to the scheduler.
    EXPECT_NE(firstDone.load(), 0);
    EXPECT_NE(secondDone.load(), 0);
    ::dlclose(engine);
}

}  // namespace
