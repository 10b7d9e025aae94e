#pragma once
// A scripted CUiServices for tests: each question takes the next answer of its queue (an empty
// queue answers as the quiet services do: Cancel, OK for MB_OK boxes, no file, no colour) and
// every call is recorded in order.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/uiservices.h"

class CUiServicesDouble final : public CUiServices {
public:
    struct Call {
        std::string kind;     // "MessageBox", "GetOpenFileName", "GetSaveFileName", "ChooseColor",
                              // "PrintDialog", "PrintSetupDialog", "OpenUrl", "StartDetached",
                              // "RunProcess"
        std::string text;     // message text, dialog caption, address or program
        std::string caption;  // message caption, file filter or the arguments joined by blanks
                              // (RunProcess: each argument followed by a NUL)
        int type = 0;         // message box type
        std::string initial;  // file dialogs: the path the dialog opens at (the folder resolved
                              // as the real services resolve it)
    };

    std::deque<int> messageAnswers;
    std::deque<std::string> fileAnswers;
    std::deque<std::optional<uint32_t>> colourAnswers;
    std::deque<bool> printAnswers;
    bool openUrlResult = true;
    bool startResult = true;
    // RunProcess's answers; an empty queue: started, exit status 0. done runs at once.
    std::deque<ProcessOutcome> processAnswers;
    std::vector<Call> calls;

    // Runs while a message box would show (after its call is recorded).
    std::function<void(const Call&)> duringMessageBox;
    int MessageBox(const std::string& text, const std::string& caption, int type) override {
        calls.push_back({"MessageBox", text, caption, type, {}});
        if (duringMessageBox) duringMessageBox(calls.back());
        return Take(messageAnswers, (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL);
    }
    std::string GetOpenFileName(const std::string& caption, const std::string& filter,
                                const std::string& initialPath) override {
        calls.push_back({"GetOpenFileName", caption, filter, 0, DialogStartPath(initialPath)});
        std::string chosen = Take(fileAnswers, std::string());
        NoteChosenPath(chosen);
        return chosen;
    }
    // The several-file dialog's answers, each a list of paths (an empty list: cancelled).
    std::deque<std::vector<std::string>> filesAnswers;
    std::vector<std::string> GetOpenFileNames(const std::string& caption, const std::string& filter,
                                              const std::string& initialPath) override {
        calls.push_back({"GetOpenFileNames", caption, filter, 0, DialogStartPath(initialPath)});
        std::vector<std::string> chosen = Take(filesAnswers, std::vector<std::string>());
        if (!chosen.empty()) NoteChosenPath(chosen.front());
        return chosen;
    }
    std::string GetSaveFileName(const std::string& caption, const std::string& filter,
                                const std::string& initialPath) override {
        calls.push_back({"GetSaveFileName", caption, filter, 0, DialogStartPath(initialPath)});
        std::string chosen = Take(fileAnswers, std::string());
        NoteChosenPath(chosen);
        return chosen;
    }
    std::optional<uint32_t> ChooseColor(uint32_t) override {
        calls.push_back({"ChooseColor", {}, {}, 0, {}});
        return Take(colourAnswers, std::optional<uint32_t>());
    }
    // Runs while the print dialog would show (the printer as the dialog gets it).
    std::function<void()> duringPrintDialog;
    bool PrintDialog() override {
        calls.push_back({"PrintDialog", {}, {}, 0, {}});
        if (duringPrintDialog) duringPrintDialog();
        return Take(printAnswers, false);
    }
    bool StartDetached(const std::string& program, const std::vector<std::string>& args) override {
        std::string joined;
        for (const auto& a : args) joined += (joined.empty() ? "" : " ") + a;
        calls.push_back({"StartDetached", program, joined, 0, {}});
        return startResult;
    }

    bool PrintSetupDialog() override {
        calls.push_back({"PrintSetupDialog", {}, {}, 0, {}});
        return Take(printAnswers, false);
    }
    void RunProcess(const std::string& program, const std::vector<std::string>& args,
                    std::function<void(const ProcessOutcome&)> done) override {
        std::string joined;
        for (const auto& a : args) {
            joined += a;
            joined.push_back('\0');
        }
        calls.push_back({"RunProcess", program, joined, 0, {}});
        const ProcessOutcome outcome = Take(processAnswers, ProcessOutcome{true, false, 0});
        if (done) done(outcome);
    }

    // The recorded calls of one kind.
    std::vector<Call> CallsOf(const std::string& kind) const {
        std::vector<Call> out;
        for (const auto& c : calls) {
            if (c.kind == kind) out.push_back(c);
        }
        return out;
    }

protected:
    bool OpenWebAddress(const std::string& url) override {
        calls.push_back({"OpenUrl", url, {}, 0, {}});
        return openUrlResult;
    }

private:
    // The next answer of a queue, or none when it is empty.
    template <class T>
    static T Take(std::deque<T>& queue, T none) {
        if (queue.empty()) return none;
        T answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }
};
