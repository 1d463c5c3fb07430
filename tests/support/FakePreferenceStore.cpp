/*
 * FakeSuite objects handed out by open read and write the store's own map by suite name, under the
 * store's mutex. So suites opened under one name share their entries and see what put seeds.
 * setString also counts a write and logs its suite and key; put does neither, so seeding stays out
 * of writes() and writtenKeys(). A suite keeps a reference to the store, which must outlive it.
 */
#include "support/FakePreferenceStore.hpp"

namespace hexora::test {

class FakeSuite final : public platform::PreferenceSuite {
public:
    FakeSuite(FakePreferenceStore& store, std::string name) : store_(store), name_(std::move(name)) {}

    std::optional<std::string> stringForKey(const std::string& key) override {
        std::lock_guard lock(store_.mutex_);
        const auto suite = store_.suites_.find(name_);
        // A suite never written or put reads as missing for every key, and reading does not create
        // it.
        if (suite == store_.suites_.end()) return std::nullopt;
        const auto entry = suite->second.find(key);
        if (entry == suite->second.end()) return std::nullopt;
        return entry->second;
    }

    platform::SuiteWrite setString(const std::string& key, const std::string& value) override {
        std::lock_guard lock(store_.mutex_);
        store_.suites_[name_][key] = value;
        ++store_.writes_;
        store_.writeLog_.emplace_back(name_, key);
        return {};
    }

private:
    FakePreferenceStore& store_;
    std::string name_;
};

std::unique_ptr<platform::PreferenceSuite> FakePreferenceStore::open(const std::string& suiteName) {
    std::lock_guard lock(mutex_);
    // A name marked unopenable gives nullptr until setUnopenable clears it.
    if (unopenable_.count(suiteName)) return nullptr;
    return std::make_unique<FakeSuite>(*this, suiteName);
}

std::map<std::string, std::string> FakePreferenceStore::entries(const std::string& suiteName) const {
    std::lock_guard lock(mutex_);
    const auto suite = suites_.find(suiteName);
    return suite == suites_.end() ? std::map<std::string, std::string>{} : suite->second;
}

void FakePreferenceStore::put(const std::string& suiteName, const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    suites_[suiteName][key] = value;
}

void FakePreferenceStore::setUnopenable(const std::string& suiteName, bool unopenable) {
    std::lock_guard lock(mutex_);
    if (unopenable) unopenable_.insert(suiteName);
    else unopenable_.erase(suiteName);
}

int FakePreferenceStore::writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<std::string> FakePreferenceStore::writtenKeys(const std::string& suiteName) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    // Keys come in write order, and a key written twice appears twice.
    for (const auto& [suite, key] : writeLog_)
        if (suite == suiteName) keys.push_back(key);
    return keys;
}

}  // namespace hexora::test
