// The code handle over a mod's MIPS code translated at load time.

#include <string>
#include <utility>

#include "N64Vantor/code_context.h"
#include "N64Vantor/translation.h"
#include "code_handle_detail.h"
#include "halvane/message_queues.h"
#include "vantor/code_queries.h"
#include "vantor/mods/code_handle.h"

namespace vantor::mods {

// Translates the functions in index order and stops at the first that fails. Failure is reported
// only through valid_, which has to be checked before the code is used.
LiveVantorizerCodeHandle::LiveVantorizerCodeHandle(const N64Vantor::CodeContext& context, const ModCodeLinks& links,
                                                   const FunctionHookSlots& entry_hooks,
                                                   const FunctionHookSlots& return_hooks,
                                                   std::vector<std::uint64_t> section_indices, bool shared_sections)
    : first_event_index_(links.first_event_index) {
    // Sections of its own need their own address table, which starts out as zeros and is filled
    // through set_section_address. With shared sections the game's table is used and this one is
    // never allocated.
    if (!shared_sections) {
        section_addresses_ = std::make_unique<std::int32_t[]>(context.sections.size());
    }

    N64Vantor::LiveGeneratorSetup setup;
    setup.first_event_index = links.first_event_index;
    setup.status_write = links.cop0_status_write;
    setup.status_read = links.cop0_status_read;
    setup.switch_error = links.switch_error;
    setup.do_break = links.do_break;
    setup.get_function = links.get_function;
    setup.park = halvane::idle_thread_loop;
    setup.trigger_event = links.trigger_event;
    setup.reference_section_addresses = links.game_section_addresses;
    // A raw pointer into a table this handle owns, so the table has to be allocated before this
    // line.
    setup.local_section_addresses = shared_sections ? links.game_section_addresses : section_addresses_.get();
    setup.run_hook = run_hook;
    setup.entry_hooks = entry_hooks;
    setup.return_hooks = return_hooks;
    setup.section_index_map = std::move(section_indices);

    N64Vantor::LiveGenerator generator{context.functions.size(), setup};
    N64Vantor::StaticFunctionLists static_functions;
    bool translated = true;
    for (std::size_t i = 0; i < context.functions.size() && translated; ++i) {
        std::string listing;  // nothing reads it
        translated = N64Vantor::translate_function_to_stream(generator, context, i, listing, static_functions, true);
    }
    // Finished after a failure too, so the generator releases what it holds.
    code_ = generator.finalize_output();
    valid_ = translated && code_.good;
}

// An import must be bound to a native function pointer; std::get throws for any other kind of
// value.
void LiveVantorizerCodeHandle::bind_import(std::size_t import_index, ModFunctionValue function) {
    code_.set_import_jumps(import_index, std::get<GameFunction*>(function));
}

ModCodeError LiveVantorizerCodeHandle::link_reference_symbols(const N64Vantor::CodeContext&, std::string& detail) {
    for (std::size_t i = 0; i < code_.count_reference_jumps(); ++i) {
        // The target packs the section into the low 16 bits and the offset into the high 32:
        // 0x0000012000000003 is offset 0x120 in section 3.
        const std::uint64_t target = code_.get_reference_jump_target(i);
        const auto section = static_cast<std::uint16_t>(target);
        const auto offset = static_cast<std::uint32_t>(target >> 32);
        GameFunction* function = get_section_function(section, offset);
        // Stops at the first function not found and names it in `detail`. Jumps before it are
        // already set, so the code is only partly linked then.
        if (function == nullptr) {
            detail = reference_symbol_detail(section, offset);
            return ModCodeError::InvalidReferenceSymbol;
        }
        code_.set_reference_jump(i, function);
    }
    return ModCodeError::Good;
}

// Only for a handle built without shared sections, as there is no table otherwise. The index is
// not checked and must be below the context's section count.
void LiveVantorizerCodeHandle::set_section_address(std::size_t section, std::int32_t address) {
    section_addresses_[section] = address;
}

ModFunctionValue LiveVantorizerCodeHandle::function_at(std::size_t function_index) const {
    return code_.functions[function_index];
}

}  // namespace vantor::mods
