#include "core/masking_state.h"

#include "core/high_water_mark.h"
#include "core/secure_memory.h"

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace saklavar::core {

namespace mask = saklavar::mask;

namespace {
constexpr const char* kSection = "masking";

SecureBytes section_bytes(const mask::PlaceholderStore& store)
{
    std::string bytes = store.serialise();
    SecureBytes section(bytes.begin(), bytes.end());
    wipe(bytes);
    return section;
}

// Opening a large vault passes through several transient copies of it; hand those
// pages back so the core does not keep holding several times the table's size.
void release_free_memory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

Result<void> record_table_change(
    Vault& vault, const std::string& bytes, ChangeKind kind, Vault::Durable durable = Vault::Durable::before_return)
{
    const SectionChange change { kSection, kind,
        { reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() } };
    return vault.record({ &change, 1 }, durable);
}
} // namespace

MaskingState::MaskingState(VaultService& vault)
    : vault_(vault)
{
    vault_.on_lock([this] {
        std::lock_guard guard(mutex_);
        forget();
    });
    vault_.on_unlock([this](Vault& opened) {
        std::lock_guard guard(mutex_);
        forget();
        (void)load(opened); // a failure is answered by the next request that needs the table
    });
}

MaskingState::~MaskingState()
{
    vault_.on_lock(nullptr);
    vault_.on_unlock(nullptr);
    std::lock_guard guard(mutex_);
    forget();
}

std::optional<Failure> MaskingState::load(Vault& vault)
{
    const SecureBytes& section = vault.section(kSection);
    const std::string_view bytes(reinterpret_cast<const char*>(section.data()), section.size());
    auto loaded = mask::PlaceholderStore::deserialise(bytes);
    if (!loaded)
        return Failure { 500, "Maskeleme kayıtları okunamadı: " + loaded.error() };
    const bool appendable = mask::PlaceholderStore::appendable(bytes);
    store_.emplace(std::move(*loaded));
    // From now on the decoded table is the only copy in memory; the vault asks it
    // for the bytes when it writes the whole file.
    vault.delegate_section(kSection, [this] { return section_bytes(*store_); });
    auto failed = [&](const std::string& error) {
        forget();
        return Failure { 500, "Maskeleme kayıtları kasaya yazılamadı: " + error };
    };
    if (!appendable) {
        // No table yet, or one in the older form: written once in the form that
        // later records are appended to.
        std::string whole = store_->serialise();
        auto recorded = record_table_change(vault, whole, ChangeKind::replace);
        wipe(whole);
        if (!recorded)
            return failed(recorded.error());
    }

    marks_file_ = high_water_mark_path(vault.file());
    marks_key_ = vault.side_key(1, "NRVSAYAC");
    marks_ = read_high_water_mark(marks_file_, marks_key_).value_or(std::vector<std::uint32_t> {});
    marks_.resize(mask::kEntityTypeCount, 0);
    const auto before = store_->checkpoint();
    for (std::size_t t = 0; t < mask::kEntityTypeCount; ++t)
        store_->skip_to(static_cast<mask::EntityType>(t), marks_[t]);
    if (store_->checkpoint() != before) {
        // Numbers above this vault's own were handed out from a later copy of it.
        vault_.report_older_vault();
        std::string skips = store_->serialise_changes(before);
        auto recorded = record_table_change(vault, skips, ChangeKind::append);
        wipe(skips);
        if (!recorded)
            return failed(recorded.error());
    }
    remember_numbers(true);
    release_free_memory();
    return std::nullopt;
}

void MaskingState::remember_numbers(bool always)
{
    if (!store_ || marks_.size() < mask::kEntityTypeCount)
        return;
    bool raised = always;
    for (std::size_t t = 0; t < mask::kEntityTypeCount; ++t) {
        const auto used = store_->numbers_used(static_cast<mask::EntityType>(t));
        raised = raised || used > marks_[t];
        marks_[t] = std::max(marks_[t], used);
    }
    // Best effort: the vault itself is what keeps the values.
    if (raised)
        (void)write_high_water_mark(marks_file_, marks_, marks_key_);
}

void MaskingState::forget()
{
    if (store_) {
        store_->wipe();
        store_.reset();
    }
    marks_key_.clear();
    marks_.clear();
}

std::optional<Failure> save_new_values(
    Vault& vault, mask::PlaceholderStore& store, const mask::PlaceholderStore::Checkpoint& before)
{
    if (store.checkpoint() == before)
        return std::nullopt;
    std::string changes = store.serialise_changes(before);
    auto recorded = record_table_change(vault, changes, ChangeKind::append, Vault::Durable::by_caller);
    wipe(changes);
    if (!recorded) {
        store.rollback(before);
        return Failure { 500, "Maskeleme kayıtları kasaya yazılamadı: " + recorded.error() };
    }
    return std::nullopt;
}

} // namespace saklavar::core
