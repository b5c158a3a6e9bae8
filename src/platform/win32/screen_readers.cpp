// NVDA and JAWS as ways to speak (see screen_readers.h).
//
// NVDA: nvdaControllerClient64.dll (NV Access's redistributable client, shipped
// unmodified beside darkwell.exe) is loaded at run time from the program's own folder,
// never from the search path; its four functions take UTF-16 text and return 0 or a
// Windows error code. It answers 0 to testIfRunning with no NVDA at all under Wine,
// so NVDA's own window must exist too.
//
// JAWS: its in-process automation object, late-bound through IDispatch: SayString(text,
// flush) and StopSpeech(). JAWS counts as running while a window of class JFWUI2 exists.
//
// Threads: the speech worker's calling thread only (a COM apartment, see system_voice.cpp).
#include "platform/win32/screen_readers.h"

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "platform/win32/wide.h"

namespace darkwell {
namespace {

// ---- NVDA ------------------------------------------------------------------------

using NvdaCall = unsigned long(__stdcall*)();
using NvdaText = unsigned long(__stdcall*)(const wchar_t*);

struct NvdaLibrary {
    NvdaCall test_if_running = nullptr;
    NvdaText speak_text = nullptr;
    NvdaCall cancel_speech = nullptr;
};

// The folder darkwell.exe is in, ending in a backslash.
std::wstring program_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return L"";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
}

// A function of `dll` by its name; through void(*)(), the generic function type, so
// the cast states no more than GetProcAddress knows.
template <class F>
F function_of(HMODULE dll, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
}

// Loaded once and kept to the end of the process (a call may outlive its link).
const NvdaLibrary* nvda_library() {
    static const NvdaLibrary* lib = []() -> const NvdaLibrary* {
        const std::wstring folder = program_folder();
        if (folder.empty()) return nullptr;
        HMODULE dll = LoadLibraryW((folder + L"nvdaControllerClient64.dll").c_str());
        if (!dll) return nullptr;
        auto* l = new NvdaLibrary;
        l->test_if_running = function_of<NvdaCall>(dll, "nvdaController_testIfRunning");
        l->speak_text = function_of<NvdaText>(dll, "nvdaController_speakText");
        l->cancel_speech = function_of<NvdaCall>(dll, "nvdaController_cancelSpeech");
        if (!l->test_if_running || !l->speak_text || !l->cancel_speech) {
            delete l;
            FreeLibrary(dll);
            return nullptr;
        }
        return l;
    }();
    return lib;
}

class NvdaDll final : public NvdaClient {
public:
    explicit NvdaDll(const NvdaLibrary& lib) : lib_(lib) {}
    unsigned long test_if_running() override { return lib_.test_if_running(); }
    unsigned long speak_text(const std::string& utf8) override { return lib_.speak_text(widen(utf8).c_str()); }
    unsigned long cancel_speech() override { return lib_.cancel_speech(); }
    bool window_shown() override { return FindWindowW(L"wxWindowClassNR", L"NVDA") != nullptr; }

private:
    const NvdaLibrary& lib_;
};

// ---- JAWS ------------------------------------------------------------------------

// JAWS's automation object (FreedomSci.JawsApi).
constexpr CLSID jaws_api_class = {0xCCE5B1E5, 0xB2ED, 0x45D5, {0xB0, 0x9F, 0x8E, 0xC5, 0x4B, 0x75, 0xAB, 0xF4}};

class JawsVoice final : public VoiceCandidate {
public:
    ~JawsVoice() override { release(); }

    bool present() override {
        if (!FindWindowW(L"JFWUI2", nullptr)) {
            release();  // JAWS has closed: a new object when it runs again
            return false;
        }
        if (!api_) make();
        return api_ != nullptr;
    }

    bool say(const std::string& text) override {
        if (!api_) return false;
        BSTR words = SysAllocString(widen(text).c_str());
        if (!words) return false;
        // Invoke takes the arguments last first: flush, then the text.
        VARIANTARG args[2];
        VariantInit(&args[0]);
        args[0].vt = VT_BOOL;
        args[0].boolVal = VARIANT_TRUE;  // cut what JAWS still says
        VariantInit(&args[1]);
        args[1].vt = VT_BSTR;
        args[1].bstrVal = words;
        DISPPARAMS params{args, nullptr, 2, 0};
        VARIANT result;
        VariantInit(&result);
        HRESULT hr = api_->Invoke(say_, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                                  nullptr);
        SysFreeString(words);
        bool said = SUCCEEDED(hr);
        if (said && result.vt != VT_EMPTY) {
            said = SUCCEEDED(VariantChangeType(&result, &result, 0, VT_BOOL)) && result.boolVal == VARIANT_TRUE;
        }
        VariantClear(&result);
        if (!said) release();  // the next line makes the object again
        return said;
    }

    bool cancel() override {
        if (!api_) return false;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        const HRESULT hr = api_->Invoke(stop_, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr,
                                        nullptr, nullptr);
        return SUCCEEDED(hr);
    }

private:
    void make() {
        IDispatch* api = nullptr;
        if (FAILED(CoCreateInstance(jaws_api_class, nullptr, CLSCTX_ALL, IID_IDispatch,
                                    reinterpret_cast<void**>(&api))))
            return;
        wchar_t say_name[] = L"SayString";
        wchar_t stop_name[] = L"StopSpeech";
        LPOLESTR say = say_name, stop = stop_name;
        if (FAILED(api->GetIDsOfNames(IID_NULL, &say, 1, LOCALE_USER_DEFAULT, &say_)) ||
            FAILED(api->GetIDsOfNames(IID_NULL, &stop, 1, LOCALE_USER_DEFAULT, &stop_))) {
            api->Release();
            return;
        }
        api_ = api;
    }
    void release() {
        if (api_) api_->Release();
        api_ = nullptr;
    }

    IDispatch* api_ = nullptr;
    DISPID say_ = DISPID_UNKNOWN, stop_ = DISPID_UNKNOWN;
};

}  // namespace

std::unique_ptr<VoiceCandidate> nvda_from_program_folder() {
    const NvdaLibrary* lib = nvda_library();
    if (!lib) return nullptr;
    return nvda_voice(std::make_unique<NvdaDll>(*lib));
}

std::unique_ptr<VoiceCandidate> jaws_voice() { return std::make_unique<JawsVoice>(); }

}  // namespace darkwell
