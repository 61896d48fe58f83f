#pragma once

#include "commands/mod.h"
#include "storage/api_cache.h"

namespace vl::commands {

// The page's cache of the service's answers, four commands per kind: save_{kind}_cache
// ("userId", "jsonData"), get_{kind}_cache (the text as a JSON string, or null),
// is_{kind}_cache_valid (true or false) and clear_{kind}_cache ("userId"), where the kinds
// are me, projects and breaks.
rt::Task<Answer> save_cache(Call& call, storage::ApiCacheKind kind);
rt::Task<Answer> get_cache(Call& call, storage::ApiCacheKind kind);
rt::Task<Answer> is_cache_valid(Call& call, storage::ApiCacheKind kind);
rt::Task<Answer> clear_cache(Call& call, storage::ApiCacheKind kind);

}  // namespace vl::commands
