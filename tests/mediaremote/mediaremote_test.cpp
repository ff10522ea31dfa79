// The stand-in's parts that need no bus, then the host following players on a private bus, whatever peers or bus do.
#include "artwork.h"
#include "media_remote.h"
#include "metadata.h"
#include "players.h"
#include "rig.h"
#include "unix_socket.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>

// Players a and b come first; each event is a player, then p (began playing), s (stopped), t (active) or - (left).
TEST(Players, NowPlayingIsTheLastToBeginPlayingElseTheLastActive)
{
    const std::pair<std::string, const char*> rows[] = {{"", "b"}, {"at", "a"}, {"bp at", "b"}, {"ap bp at", "b"},
        {"ap bp ap", "b"}, {"ap bp as ap", "a"}, {"ap bp bs", "a"}, {"bp at b-", "a"}, {"at bt", "b"}};
    for (const auto& [events, chosen] : rows) {
        players_clear(), players_add("a", "a"), players_add("b", "b");  // also their connections' names
        for (std::size_t i = 0; i < events.size(); i += 3)
            events[i + 1] == 't'       ? players_touch(events.substr(i, 1))
                : events[i + 1] == '-' ? players_remove(events.substr(i, 1))
                                       : players_set_playing(events.substr(i, 1), events[i + 1] == 'p');
        EXPECT_EQ(players_current() ? players_current()->name : "", chosen) << events;
        EXPECT_EQ(players_current() ? players_current()->pid : 0, 0);  // unknown until the player says
    }
}

using V = sdbus::Variant;

struct Shown {  // a value's kind by letter, then its text
    std::string operator()(const std::string& s) const { return "s:" + s; }
    std::string operator()(std::int64_t i) const { return "i:" + std::to_string(i); }
    std::string operator()(double d) const { return "d:" + std::to_string(d); }
    std::string operator()(bool b) const { return b ? "b:1" : "b:0"; }
    std::string operator()(const MRObject& o) const { return "o:" + o.description; }
    std::string operator()(const auto&) const { return "?"; }
};

TEST(Metadata, NamesTimesInSecondsTheRateAndEveryDBusTypeAsTheFrameworkHasThem)
{
    PropertyMap metadata = {{"xesam:artist", V(std::vector<std::string>{"Ann", "Bob", "Cy"})},
        {"xesam:album", V(std::int64_t(7))}, {"mpris:length", V(std::uint64_t(215'250'000))},
        {"mpris:artUrl", V("data:;base64,R0lGODlh"s)}};
    auto info = metadata_info({{"Metadata", V(metadata)}, {"Position", V(std::int32_t(30'500'000))}}, 12.5);
    EXPECT_EQ(std::get<std::string>(info.at(kMRMediaRemoteNowPlayingInfoArtist)), "Ann, Bob, Cy");
    EXPECT_EQ(std::get<std::int64_t>(info.at(kMRMediaRemoteNowPlayingInfoAlbum)), 7);  // as it came, to be judged
    EXPECT_EQ(std::get<double>(info.at(kMRMediaRemoteNowPlayingInfoDuration)), 215.25);
    EXPECT_EQ(std::get<double>(info.at(kMRMediaRemoteNowPlayingInfoElapsedTime)), 30.5);
    EXPECT_EQ(std::get<MRDate>(info.at(kMRMediaRemoteNowPlayingInfoTimestamp)).sinceEpoch, 12.5);
    EXPECT_FALSE(info.contains(kMRMediaRemoteNowPlayingInfoArtworkIdentifier));  // the bridge names it: length, hash
    auto artwork = std::get<MRData>(info.at(kMRMediaRemoteNowPlayingInfoArtworkData)).bytes;
    EXPECT_EQ(artwork ? std::string(artwork->begin(), artwork->end()) : "", "GIF89a");
    const std::tuple<const char*, V, double> rows[] = {{"Playing", V(), 1.0}, {"Playing", V(1.5), 1.5},
        {"Playing", V(std::int32_t(2)), 2.0}, {"Paused", V(1.5), 0.0}, {"Stopped", V(), 0.0}, {"", V(1.5), 0.0}};
    for (const auto& [status, rate, expected] : rows) {  // only a playing one moves: at its own rate if said, else 1
        PropertyMap properties = {{"PlaybackStatus", V(std::string(status))}};
        if (!rate.isEmpty())
            properties["Rate"] = rate;
        EXPECT_EQ(std::get<double>(metadata_info(properties, 0).at(kMRMediaRemoteNowPlayingInfoPlaybackRate)), expected)
            << status;
    }
    const std::tuple<V, const char*, const char*> types[] = {{V("Song"s), "s:Song", "s:Song"},
        {V(sdbus::ObjectPath("/track/1")), "s:/track/1", "s:/track/1"}, {V(true), "b:1", "b:1"},
        {V(2.5e6), "d:2500000.000000", "d:2.500000"}, {V(std::int64_t(-3'000'000)), "i:-3000000", "d:-3.000000"},
        {V(std::uint64_t(4'000'000)), "i:4000000", "d:4.000000"},
        {V(std::int32_t(-5'000'000)), "i:-5000000", "d:-5.000000"},
        {V(std::uint32_t(6'000'000)), "i:6000000", "d:6.000000"}, {V(std::int16_t(-7)), "i:-7", "d:-0.000007"},
        {V(std::uint16_t(8)), "i:8", "d:0.000008"}, {V(std::uint8_t(9)), "i:9", "d:0.000009"},
        {V(std::vector<std::int32_t>{1}), "o:ai", "o:ai"}};
    for (const auto& [v, text, time] : types) {  // a text: what it is; a time: microseconds as seconds, others by name
        auto info = metadata_info({{"Metadata", V(PropertyMap{{"xesam:title", v}, {"mpris:length", v}})}}, 0);
        EXPECT_EQ(std::visit(Shown(), info.at(kMRMediaRemoteNowPlayingInfoTitle)), text);
        EXPECT_EQ(std::visit(Shown(), info.at(kMRMediaRemoteNowPlayingInfoDuration)), time);
    }
}

// Only images, known by their first bytes whatever the name: each content is written to a file of its own.
TEST(Artwork, OnlyImagesFromALocalFileOrInlineBase64Data)
{
    const std::string folder = test_folder(), png = "\x89PNG\r\n\x1a\n";
    auto file = [&](const std::string& name) { return "file://" + folder + name; };
    (std::ofstream(folder + "/full.png") << png).seekp((16 << 20) - 1) << '\0';  // 16 MiB; both sparse
    (std::ofstream(folder + "/huge.png") << png).seekp(artworkLimit) << '\0';
    mkfifo((folder + "/fifo.png").c_str(), 0600);  // opening it to read would wait for a writer
    for (const char* name : {"/cover art.png", "/fo.png", "/fp.png", "/f\xf0.png", "/e\x09\xaf\xfa\x90.png", "/f\x01"})
        std::ofstream(folder + name) << png;  // names with a space or bytes to escape
    std::vector<std::pair<std::string, std::optional<std::string>>> rows = {{file("/cover%20art.png"), png},
        {"file://localhost" + folder + "/cover%20art.png", png}, {"data:;base64,R0lGODlh", "GIF89a"},
        {file("/full.png"), png + std::string(artworkLimit - png.size(), '\0')},
        {"data:image/png;base64,iVBORw0KGgo=", png}, {"data:image/png;base64,aGVsbG8=", {}},
        {"file://otherhost" + folder + "/cover%20art.png", {}}, {file("/cover%2"), {}}, {file("/cover art.png%00"), {}},
        {file("/missing.png"), {}}, {file("/fifo.png"), {}}, {file("/huge.png"), {}}, {"https://example.org/a.png", {}},
        {"data:text/plain,hello", {}}, {file("/%66%6f.png"), png}, {file("/%66%6F.png"), png}, {file("/f%6g.png"), {}},
        {file("/f%6G.png"), {}}, {file("/f%7z.png"), {}}, {file("/f%zz.png"), {}}, {file("/e%09%af%FA%90.png"), png},
        {file("/fo.pn%67"), png}, {"data:image/gif,R0lGODlh", {}}, {"data:;base64,not*base64", {}},
        {"data:;base64,R0lGODlhAZaz09+/", "GIF89a\x01\x96\xb3\xd3\xdf\xbf"}, {"data:;base64,R0lGODlh*AAA", {}}};
    auto digits = [](std::size_t bytes) { return bytes / 3 * 4 + (bytes % 3 ? bytes % 3 + 1 : 0); };  // unpadded
    for (std::size_t size : {artworkLimit, artworkLimit + 1})
        rows.emplace_back("data:;base64,R0lGODlh" + std::string(digits(size - 6), 'A'),
            size > artworkLimit ? std::nullopt : std::optional("GIF89a" + std::string(size - 6, '\0')));
    std::vector<std::pair<std::string, bool>> contents = {{"\xff\xd8\xff\xe0", true}, {"GIF87a", true},
        {"RIFF\x10\0\0\0WEBPVP8 "s, true}, {"II*\0"s, true}, {"MM\0*"s, true}, {"II*+", false}, {"MM\0+"s, false},
        {"\0\0\0\034ftypheic"s, true}, {"\0\0\0\034ftypmif1"s, true}, {"\0\0\0\034ftypavif"s, true},
        {"\0\0\0\034ftypisom"s, false}, {"RIFF\x10\0\0\0WAVEfmt "s, false}, {"BMW, two wheels and a sidecar\n", false},
        {"root:x:0:0:root:/root:/bin/bash\n", false}, {"-----BEGIN OPENSSH PRIVATE KEY-----\n", false}, {"", false},
        {png + std::string(33 - png.size(), 'x'), true}, {"BM" + std::string(12, '\0') + "\x28\0\0\x01"s, false}};
    for (char size : {12, 16, 40, 52, 56, 64, 108, 124, 41})  // each header size a bitmap has, and one it has not
        contents.emplace_back("BM" + std::string(12, '\0') + size + "\0\0\0"s, size != 41);
    for (const auto& [content, image] : contents) {
        std::string name = "/content" + std::to_string(rows.size());
        std::ofstream(folder + name) << content;
        rows.emplace_back(file(name), image ? std::optional(content) : std::nullopt);
    }
    auto opened = proc_entries("/proc/self/fd");
    const int input = dup(0);  // run without input, as a process may: a cover is then opened as descriptor 0
    close(0);
    EXPECT_FALSE(artwork_load(file("/f%01").erase(folder.size() + 10)));  // "%" at the end: what lies past is not read
    for (const auto& [url, expected] : rows) {
        ArtworkBytes bytes = artwork_load(url);
        EXPECT_EQ(bytes ? std::optional(std::string(bytes->begin(), bytes->end())) : std::nullopt, expected)
            << url.substr(0, 80);
    }
    dup2(input, 0), close(input);
    EXPECT_EQ(proc_entries("/proc/self/fd"), opened);  // none kept
}

extern "C" const char* __tsan_default_suppressions()
{
    return "race:libsdbus-c++.so.1\nrace:libsystemd.so.0\n";  // the thread sanitizer cannot see their locks
}

TEST(Host, FollowsABusThatComesAndGoesAndEndsPromptlyAtTheEndOfInputWhateverTheBus)
{
    HostProcess host;                             // nothing listens there yet
    child_write(host, repeated("next\n", 2000));  // for no player: none may keep a place among those let wait
    const json noPlayer = {{"pid", 0}, {"title", ""}};
    const double idle = child_cpu_seconds(host);
    for (auto start = Clock::now(); next_record(host, start + 10s) && Clock::now() - start < 3s;) { }
    EXPECT_LT(child_cpu_seconds(host) - idle, 0.5);  // for 3 s past what it was asked and could not do, it slept
    for (const char* title : {"Before", "After"}) {
        ASSERT_TRUE(host.record_where(noPlayer)) << "before " << title;
        BusDaemon bus;
        FakePlayer player(title);
        player.set("Playing", track(title));
        json record = host.record_where({{"title", title}, {"pid", getpid()}}).value_or(json::object());
        EXPECT_NEAR(record.value("timestamp", 0.0), std::time(nullptr), 10.0) << title;  // none: at 1970
        // As `printf next | tolvane-media-host`, input all before the bus is found; lost on loaded machines: 25 runs.
        Clock::duration fastest = 1h;  // of the even runs, whose input ends once both records are out
        for (int run = 1; run <= 25; ++run) {
            HostProcess quick;
            auto closed = (child_write(quick, run % 2 ? "next" : "next\n"),
                run % 2 || (next_record(quick, Clock::now() + 10s), next_record(quick, Clock::now() + 10s)),
                child_close_input(quick), Clock::now());
            ASSERT_EQ(child_wait(quick), 0) << "run " << run;
            fastest = run % 2 ? fastest : std::min(fastest, Clock::now() - closed);
        }
        EXPECT_EQ(player.calls(25), std::vector<std::string>(25, "Next"));
#ifndef __SANITIZE_THREAD__               // whose own end of a process can take a second
        EXPECT_LT(fastest, 1s) << title;  // its command sent and no more to come, the host ends without waiting
#endif
    }
    ASSERT_TRUE(host.record_where(noPlayer)) << "after the bus left";
    {  // with a player on it: shown at once, not at the timer's next record (3 s after a mute player's late one)
        std::optional<BusDaemon> bus(std::in_place);
        FakePlayer player("left", false);
        auto start = Clock::now(), tick = start;
        while (next_record(host, start + 10s) && (tick = Clock::now()) - start < 3s) { }
        // Sent as the bus goes, a command is answered once, left holding no place (below); its read finds the player.
        auto reads = [&] { return player.unread_calls("GetAll"); };
        ASSERT_TRUE((child_write(host, "play\n"), wait_until([&, before = reads()] { return reads() > before; })));
        ASSERT_EQ(player.unread_calls("Play"), 1);
        EXPECT_TRUE((bus.reset(), host.record_where(noPlayer, tick + 2s)));
    }
    {  // a bus that refuses to be watched at first: the host lets go of it and tries again, every 500 ms, until it may
        const std::string conf = test_folder() + "/refusing.conf", head = "<busconfig><include>" TOLVANE_TEST_BUS_CONF;
        std::ofstream(conf)
            << head << "</include><policy context=\"mandatory\"><deny send_destination=\"org.freedesktop."
            << "DBus\" send_interface=\"org.freedesktop.DBus\" send_member=\"ListNames\"/></policy></busconfig>";
        BusDaemon bus(conf);
        std::optional<FakePlayer> player(std::in_place, "refused");
        EXPECT_TRUE(next_record(host, Clock::now() + 10s) && next_record(host, Clock::now() + 10s));  // 4 s, answered
        std::ofstream(conf) << head << "</include></busconfig>";  // closed before the daemon reads it again
        EXPECT_TRUE((child_kill(bus, SIGHUP), host.record_where({{"pid", getpid()}})));
        EXPECT_TRUE((player.reset(), host.record_where(noPlayer)));  // found by its name, so its leaving is seen too
    }
    // A bus that never answers the greeting holds the bus thread: 256 commands wait, each one more holds the input 2 s.
    const std::string path = test_folder() + "/bus";
    int listener = (unlink(path.c_str()), unix_socket(path, 4));  // in place of the killed bus's socket
    ASSERT_EQ(poll(std::array{pollfd{listener, POLLIN, 0}}.data(), 1, 10'000), 1);  // the host knocks
    // Input is taken 4096 bytes at a time: the 257th command begins the second lot, 10 bytes are left for the third.
    const std::string input = std::string(2815, ' ') + "\n" + repeated("next\n", 257) + std::string(4090, ' ') + "\n";
    auto written = (child_write(host, input + "next\nnext\n"), Clock::now());
    ASSERT_TRUE(wait_until([&] { return unread(host.in) == 10; }));
    EXPECT_FALSE(wait_until([&] { return unread(host.in) != 10; }, 1s));
    EXPECT_TRUE(wait_until([&] { return unread(host.in) == 0; }) && Clock::now() - written < 3500ms);  // 2 s, not 4
    EXPECT_EQ((child_close_input(host), child_wait(host, 15s)), 0);
    EXPECT_GT(Clock::now() - written, 7400ms);  // 3 commands past the limit, then the end of input: 1.5 s after, not 1
    EXPECT_LT(Clock::now() - written, 9500ms);
    close(listener);
}

// Tells every peer, as the bus would, that the name's owner left; once the bus answers a later call, all have it.
static void forge_departure(FakePlayer& from, const std::string& name, const std::string& owner)
{
    auto bus = sdbus::createProxy(*from.connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    std::vector<std::string> peers;
    bus->callMethod("ListNames").onInterface("org.freedesktop.DBus").storeResultsTo(peers);
    for (const auto& peer : peers) {
        auto signal = from.object_->createSignal("org.freedesktop.DBus", "NameOwnerChanged");
        signal << name << owner << std::string(), signal.setDestination(peer), from.object_->emitSignal(signal);
    }
    bus->callMethod("GetId").onInterface("org.freedesktop.DBus");
}

// A hung cover holds up nothing, nor do peers that never read, nagging every 100 ms, nor one that says the player left.
TEST(Host, EachKindOfChangeGivesOneDebouncedRecordAndCommandsReachOnlyTheNowPlayingPlayer)
{
    BusDaemon bus;
    FakePlayer changing("changing");
    const std::string cover = test_folder() + "/cover.png", hung = test_folder() + "/hung.png";
    std::ofstream(cover) << "\x89PNG\r\n\x1a\n", std::ofstream(hung) << "\x89PNG\r\n\x1a\n";
    auto art = [](std::string t, std::string url) { return Metadata{{"xesam:title", V(t)}, {"mpris:artUrl", V(url)}}; };
    changing.set("Playing", art("Start", "file://" + hung));
    changing.slowReads = 1, changing.slowMs = 150;  // its state comes after its pid, yet within the first wait
    HostProcess host;
    json attached = next_record(host, Clock::now() + 10s).value_or(json::object()), whole = attached;  // all read first
    ASSERT_EQ(attached, (whole.merge_patch({{"title", "Start"}, {"playing", true}, {"pid", getpid()}}), whole));
    const std::string tasks = "/proc/" + std::to_string(host.pid) + "/task";
    auto threads = proc_entries(tasks);
    auto first = Clock::now(), tick = first;
    double busyBefore = child_cpu_seconds(host);
    while (next_record(host, first + 10s) && (tick = Clock::now()) - first < 3s) { }
    ASSERT_GE(tick - first, 3s);  // the timer's record, 3 s after the first, leaves the changes 3 s to themselves
    EXPECT_LT(child_cpu_seconds(host) - busyBefore, 0.5);  // it sleeps: a spinning thread would take seconds, not ticks
    EXPECT_EQ(proc_entries(tasks), threads);

    std::optional<FakePlayer> other;
    const std::pair<std::function<void()>, json> steps[] = {
        {[&] { changing.set("Playing", track("Both")); }, {{"title", "Both"}, {"playing", true}}},  // in one signal
        {[&] { changing.set(std::nullopt, track("Title")); }, {{"title", "Title"}}},
        {[&] { changing.set(std::nullopt, std::nullopt, 9'000'000); }, {{"elapsed", 9.0}}},
        {[&] { changing.announce(changing.rate_, 2, "Rate"); }, {{"rate", 2.0}}},
        {[&] { changing.announce(changing.position_, 20'000'000, "Position"); }, {{"elapsed", 20.0}}},
        {[&] { changing.set("Paused", std::nullopt); }, {{"playing", false}}},  // then Playing, only named: to be read
        {[&] { changing.announce(changing.status_, "Playing", "PlaybackStatus", false); }, {{"playing", true}}},
        {[&] { changing.set("Paused", std::nullopt); }, {{"playing", false}}},
        {[&] { other.emplace("other"); }, {{"title", ""}}},  // the latest active, while none plays
        {[&] { other.reset(); }, {{"title", "Title"}}},
        {[&] { other.emplace("other"); }, {{"title", ""}}},
        {[&] { changing.set(std::nullopt, track("Title")); }, {{"title", "Title"}}},  // active again
        {[&] { other.reset(), changing.set(std::nullopt, art("Cover", "file://" + cover)); },
            {{"title", "Cover"}, {"artworkID", "8-10765093563792341319"}, {"artwork", "iVBORw0KGgo="}}},
        {[&] { std::ofstream(cover) << "no image", child_write(host, "refresh\n"); },
            {{"artworkID", "8-10765093563792341319"}}},
        {[] {}, {{"artworkID", "8-10765093563792341319"}}},  // the refresh's own, then the line's
        {[&] { std::ofstream(cover) << "GIF87a", changing.set(std::nullopt, art("Rewritten", "file://" + cover)); },
            {{"title", "Rewritten"}, {"artworkID", "6-7279269471609052183"}, {"artwork", "R0lGODdh"}}},  // named anew
        {[&] { changing.set(std::nullopt, art("Inline", "data:image/gif;base64,R0lGODlh")); },
            {{"title", "Inline"}, {"artworkID", "6-16418206729593078201"}, {"artwork", "R0lGODlh"}}},  // decoded
        {[&] { changing.set("Playing", std::nullopt); }, {{"playing", true}}},
    };
    for (const auto& [change, shows] : steps) {
        json record = (change(), next_record(host, tick + 3200ms)).value_or(json::object());
#ifdef __SANITIZE_THREAD__  // which slows a cover's reader thread past the debounce: the cover is one record later
        if (shows.contains("artwork") && !record.contains("artwork"))
            record.update(next_record(host, tick + 3200ms).value_or(json::object()));
#endif
        ASSERT_EQ(record, ([p = record, &d = shows]() mutable { return p.merge_patch(d), p; }()));  // shows patched in
    }
    EXPECT_FALSE((other.emplace("other"), next_record(host, tick + 3200ms)));  // not shown while another plays
    auto named = [&](const std::string& name, json shows, const std::string& content = "\x89PNG\r\n\x1a\n") {
        std::ofstream(test_folder() + "/new") << content;                         // written, closed and put in place:
        std::filesystem::rename(test_folder() + "/new", test_folder() + name);    // a new file: a read out has the old
        changing.set(std::nullopt, art(name, "file://" + test_folder() + name));  // then named
        return shows["title"] = name, host.record_where(shows).has_value();
    };
    // A slow cover shows in a later record, by the timer's 2nd tick; named anew, even while out, shows once read anew.
    ASSERT_TRUE(named("/slow.png", {{"artworkID", nullptr}}) &&
        host.record_where({{"artwork", "iVBORw0KGgo="}}, tick + 7200ms));
    ASSERT_TRUE(named("/slow.png", {{"artworkID", nullptr}}, "GIF87a"));
    ASSERT_TRUE(named("/slow.png", {{"artworkID", nullptr}}, "GIF89a") && host.record_where({{"artwork", "R0lGODlh"}}));
    std::ofstream(test_folder() + "/no-threads");  // with no thread to spare, a cover is read once one can be made
    ASSERT_TRUE(named("/spare.gif", {{"artworkID", nullptr}}, "GIF89a2"));
    std::filesystem::remove(test_folder() + "/no-threads"), child_write(host, "refresh\n");
    ASSERT_TRUE(host.record_where({{"title", "/spare.gif"}, {"artwork", "R0lGODlhMg=="}}));
    // A read out over 1 s leaves its place: the first hung that old, 3 more (one file) leave one, to a cover cut short.
    tick = next_record(host, Clock::now() + 10s) ? Clock::now() : Clock::time_point();  // the timer's: nothing changed
    for (const char* name : {"/hung.%70ng", "/hung.p%6eg", "/hung.pn%67"})
        changing.set(std::nullopt, art(name, "file://" + test_folder() + name));
    ASSERT_TRUE(named("/cut.png", {{"artwork", "iVBORw0KGgo="}}, "\x89PNG\r\n\x1a\n, cut") && Clock::now() < tick + 3s);
    changing.set(std::nullopt, art("/hung.1", "file://" + test_folder() + "/hung.%70%6eg"));  // none for a fourth yet
    ASSERT_TRUE(
        named("/e.gif", {}, "GIF87a") && host.record_where({{"artwork", "R0lGODdh"}}) && Clock::now() > tick + 1s);
    for (int i = 4; i < 40 && proc_entries(tasks) - threads <= 15; ++i)
        ASSERT_TRUE(named("/hung." + std::to_string(i), {}));
    EXPECT_EQ(proc_entries(tasks) - threads, 15);  // hung reads keep their threads: 16 at most (the first's in threads)

    FakePlayer stranger("", false), mute("mute", false);
    std::atomic<int> nags = 0;
    std::jthread nagging([&](std::stop_token stop) {
        for (; !stop.stop_requested(); ++nags, std::this_thread::sleep_for(100ms))
            stranger.set("Playing", track("Nag")), mute.set("Playing", track("Nag"));
    });
    ASSERT_TRUE(wait_until([&] { return nags >= 10; }));
    FakePlayer player("steered");  // its leaving, said by another peer, is not believed
    forge_departure(stranger, "org.mpris.MediaPlayer2.steered", player.connection_->getUniqueName());
    player.set("Playing", track("Steered", "/org/example/track/9"), 10'000'000);
    ASSERT_TRUE(host.record_where({{"title", "Steered"}, {"playing", true}, {"elapsed", 10.0}, {"rate", 1.0}}));
    child_write(host, "play\n" + std::string(255, 'x'));  // read 255 bytes at a time: the x's make a line of their own
    child_write(host, "pause\ntoggle\nnext\nprevious\nseek 12.5\nseek nan\nseek inf\nseek 1e300\n");
    const std::vector<std::string> calls = {"Play", "Pause", "PlayPause", "Next", "Previous",
        "SetPosition /org/example/track/9 12500000", "SetPosition /org/example/track/9 9200000000000000000"};
    ASSERT_EQ(player.calls(calls.size()), calls);
    player.set(std::nullopt, Metadata{{"xesam:title", V("No track id"s)}});
    ASSERT_TRUE(host.record_where({{"title", "No track id"}}));  // without a track id, only a relative seek gets there
    EXPECT_EQ((child_write(host, "seek 4\n"), player.calls(calls.size() + 1).back()), "Seek -6000000");
    {  // seeks that cannot tell where they are give way to the commands after them, however many
        FakePlayer odd("odd", true, true);
        ASSERT_TRUE((odd.set("Playing", Metadata{{"xesam:title", V("Odd"s)}}), host.record_where({{"title", "Odd"}})));
        child_write(host, repeated("seek 4\n", 300) + repeated("next\n", 20));
        EXPECT_EQ(odd.calls(20), std::vector<std::string>(20, "Next"));
    }
    // A seek is lost to an id that no call can carry, not the commands after it.
    player.set(std::nullopt, Metadata{{"mpris:trackid", V("no path"s)}});
    EXPECT_EQ((child_write(host, repeated("seek 2\n", 40) + "next\n"), player.calls(calls.size() + 2).back()), "Next");
    player.set(std::nullopt, Metadata{{"xesam:title", V("String id"s)}, {"mpris:trackid", V("/org/example/s"s)}});
    ASSERT_TRUE(host.record_where({{"title", "String id"}}));  // an id given as a plain string serves too
    auto got = (child_write(host, "seek 2\nnext\n"), player.calls(calls.size() + 4));  // the next waits for the seek
    EXPECT_EQ(std::vector(got.end() - 2, got.end()),
        (std::vector<std::string>{"SetPosition /org/example/s 2000000", "Next"}));
    std::vector<std::string> all = player.calls();  // a flood far past what bus.conf lets wait: all arrive, in order
    for (int i = 0; i < 1000; i++)
        all.insert(all.end(), {"Play", "Pause", "Pause"});
    EXPECT_EQ((child_write(host, repeated("play\npause\npause\n", 1000)), player.calls(all.size())), all);
    ASSERT_TRUE(host.record_where({{"title", "String id"}}));  // and records follow
    EXPECT_TRUE(changing.calls().empty());
    EXPECT_EQ((child_close_input(host), child_wait(host, 5s)), 0);
}

// A player that never answers: the host stops reading the input it cannot pass on rather than holding all of it.
TEST(Host, AsksASlowPlayerAgainStopsReadingCommandsThatThePlayerDoesNotTakeAndFreesTheirPlacesAsTheBusGoes)
{
    std::optional<BusDaemon> bus(std::in_place);
    {  // the library fails 64 calls a turn as the bus goes; the rest fail too: no command keeps its place for the next
        HostProcess host;
        ASSERT_TRUE(next_record(host, Clock::now() + 10s));
        std::deque<FakePlayer> mutes;  // each asked as it comes, then the last, the one shown, sent 32 commands
        while (mutes.size() < 72)
            mutes.emplace_back("m" + std::to_string(mutes.size()), false);
        ASSERT_TRUE(wait_until([&] { return mutes.back().unread_calls("Get") == 1; }));
        child_write(host, repeated("play\n", 32));
        ASSERT_TRUE(wait_until([&] { return mutes.back().unread_calls("Play") == 32; }));
        bus.reset(), bus.emplace();
        FakePlayer after("after");
        ASSERT_TRUE((after.set("Playing", track("After")), host.record_where({{"title", "After"}})));
        EXPECT_EQ((child_write(host, "next\n"), after.calls(1)), std::vector<std::string>{"Next"});
    }
    {  // slow to answer at attach, so asked again; its cover, named by no signal, is read once asked
        FakePlayer slow("slow");
        std::ofstream(test_folder() + "/c.png") << "\x89PNG\r\n\x1a\n";
        slow.set("Playing", Metadata{{"mpris:artUrl", V("file://" + test_folder() + "/c.png")}}), slow.slowReads = 1;
        HostProcess host;
        EXPECT_TRUE(host.record_where({{"playing", true}, {"artwork", "iVBORw0KGgo="}}));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // whose allocators hold on to what is freed
        auto flood = [&](std::size_t total) {
            child_write(host, repeated("play\n", int(total - slow.calls().size())));
            EXPECT_TRUE(wait_until([&] { return slow.locked([&] { return slow.calls_.size(); }) >= total; }, 60s));
            std::ifstream status("/proc/" + std::to_string(host.pid) + "/status");
            for (std::string word; status >> word && word != "VmRSS:";) { }
            return status >> total, total;
        };
        std::size_t before = flood(2000);        // answered calls are forgotten: 10,000 more leave the host as large
        EXPECT_LT(flood(12000), before + 2048);  // in kB; each call kept would take some 700 bytes
#endif
    }
    FakePlayer mute("mute", false);
    HostProcess host;
    ASSERT_TRUE(host.record_where({{"pid", getpid()}}));
    child_write(host, repeated("play\n", 2000));  // each call given up after 1 s: 32 at most are out at once
    ASSERT_TRUE(wait_until([&] { return mute.unread_calls("Play") >= 32; }));
    EXPECT_FALSE(wait_until([&] { return mute.unread_calls("Play") != 32; }, 250ms));
    EXPECT_FALSE(wait_until([&] { return unread(host.in) == 0; }, 1s));
}
