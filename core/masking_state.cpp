#include "core/masking_state.h"

#include "core/secure_memory.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace saklavar::core {

namespace mask = saklavar::mask;

namespace {
constexpr const char* kSection = "masking";

void replace_section(SecureBytes& section, const mask::PlaceholderStore& store)
{
    std::string bytes = store.serialise();
    section.assign(bytes.begin(), bytes.end());
    wipe(bytes);
}

// A save copies the whole table a few times; hand those pages back so a large table
// does not leave the core holding several times its size.
void release_free_memory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
} // namespace

MaskingState::MaskingState(VaultService& vault)
    : vault_(vault)
{
    vault_.on_lock([this] {
        std::lock_guard guard(mutex_);
        forget();
    });
}

MaskingState::~MaskingState()
{
    vault_.on_lock(nullptr);
    std::lock_guard guard(mutex_);
    forget();
}

std::optional<Failure> MaskingState::load(Vault& vault)
{
    SecureBytes& section = vault.section(kSection);
    auto loaded = mask::PlaceholderStore::deserialise(
        std::string_view(reinterpret_cast<const char*>(section.data()), section.size()));
    if (!loaded)
        return Failure { 500, "Maskeleme kayıtları okunamadı: " + loaded.error() };
    store_.emplace(std::move(*loaded));
    return std::nullopt;
}

void MaskingState::forget()
{
    if (store_) {
        store_->wipe();
        store_.reset();
    }
}

std::optional<Failure> save_new_values(Vault& vault, mask::PlaceholderStore& store, std::size_t before)
{
    if (store.checkpoint() == before)
        return std::nullopt;
    SecureBytes& section = vault.section(kSection);
    replace_section(section, store);
    if (auto saved = vault.save(); !saved) {
        store.rollback(before);
        replace_section(section, store);
        return Failure { 500, "Maskeleme kayıtları kasaya yazılamadı: " + saved.error() };
    }
    release_free_memory();
    return std::nullopt;
}

} // namespace saklavar::core
