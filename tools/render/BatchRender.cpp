// Rendering several files into one folder, several at once.
#include "BatchRender.h"

#include "Progress.h"

#include <iostream>
#include <map>
#include <thread>

// Settles the list of files first, then lets worker threads draw from it, so name clashes are
// known before a render starts. The failure of one file is printed and counted in `failed`, while
// an unusable folder throws, as nothing could be rendered into it.
bool renderIntoFolder (const juce::Array<juce::File>& inputs, const juce::File& folder, const RenderSettings& settings)
{
    if (folder.existsAsFile())
        throw RenderError ("--out-dir " + describe (folder) + " is a file, not a folder");

    if (const auto made = folder.createDirectory(); made.failed())
        throw RenderError ("cannot make the folder " + describe (folder) + ": " + made.getErrorMessage());

    // Failures found before the renders start are told at once; the progress
    // line, once on show, is cleared for each message.
    Progress* progress = nullptr;
    std::atomic<int> failed { 0 };
    const auto say = [&] (std::ostream& out, const juce::String& line)
    {
        if (progress != nullptr)
            progress->print (out, line);
        else
            out << line << std::endl;
    };
    const auto fail = [&] (const juce::String& message)
    {
        say (std::cerr, "morvent-render: " + message);
        ++failed;
    };

    // Two inputs of the same name would render into the same file.
    std::map<juce::String, juce::File> outputs;
    juce::Array<juce::File> todo;

    for (const auto& input : inputs)
    {
        const auto name = input.getFileName();

        if (const auto taken = outputs.find (name); taken != outputs.end())
            fail ("input " + describe (input) + " has the same name as " + describe (taken->second)
                  + "; its render would replace that one's in " + describe (folder));
        else
            todo.add (outputs.emplace (name, input).first->second);
    }

    juce::int64 total = 0;

    // A file that cannot be opened adds 0 here; its failure is told when a worker tries to render
    // it.
    for (const auto& input : todo)
        total += framesToRender (input, settings);

    Progress shown (total);
    // Set before the workers start, so they can read the pointer without a lock.
    progress = &shown;
    std::atomic<int> next { 0 };
    std::vector<std::thread> workers;
    // hardware_concurrency() may return 0, which is raised to 1. On eight cores, three files get
    // three workers and twenty get eight.
    const auto numWorkers = juce::jlimit (1, juce::jmax (1, todo.size()), (int) std::thread::hardware_concurrency());

    for (int w = 0; w < numWorkers; ++w)
    {
        workers.emplace_back ([&]
        {
            // The atomic increment hands each index to one worker, and a worker that finishes
            // early simply takes the next.
            for (auto i = next++; i < todo.size(); i = next++)
            {
                const auto& input = todo.getReference (i);
                const auto output = folder.getChildFile (input.getFileName());

                // An exception leaving a thread's function would end the whole program.
                try
                {
                    const auto report = renderFile (input, output, settings, &shown.done);

                    if (const auto line = loudnessLine (output, report); line.isNotEmpty())
                        say (std::cout, line);

                    if (const auto warning = clippingWarning (output, report); warning.isNotEmpty())
                        say (std::cerr, "morvent-render: " + warning);
                }
                catch (const std::exception& e)
                {
                    fail (e.what());
                }
            }
        });
    }

    // The workers hold references to this function's locals, and `failed` is final only once they
    // have ended.
    for (auto& worker : workers)
        worker.join();

    const auto rendered = inputs.size() - failed.load();
    say (std::cout, "Rendered " + juce::String (rendered) + " of " + juce::String (inputs.size()) + " files into " + folder.getFullPathName());
    return failed.load() == 0;
}
