// Fuzz target: the XML model reader and type checker on an arbitrary
// document, as "syntaxCheck" runs them; a document without errors is also
// compiled, as an upload would.
#include <cstdint>
#include <memory>
#include <string>

#include "frontend/errors.h"
#include "frontend/system.h"
#include "frontend/xml_reader.h"
#include "fuzz/fuzz_support.h"
#include "verifier/model_checker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzz::asCommand([&] {
        TRELVO::TimedAutomataSystem model;
        TRELVO::ErrorCollector errors;
        try {
            TRELVO::loadXmlModel(text, errors, model, true);
        } catch (const base::RecoverableError&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            // The upload answers these too: a message about the document.
            return;
        }
        if (errors.hasErrors()) return;
        base::Ref<ModelChecker> checker(new ModelChecker(&model, CheckerOptions{}));
        GlobalState* initial = checker->initialState();
        checker->release(initial);
    });
    return 0;
}
