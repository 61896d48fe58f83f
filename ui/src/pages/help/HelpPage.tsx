// Frequently asked questions by category.
import { Check, ChevronDown } from "lucide-react";
import { useState } from "react";

import { cn } from "@/lib/utils";
import { FAQ } from "./faq";

export function HelpPage() {
  const [category, setCategory] = useState(FAQ[0]!.value);
  const current = FAQ.find((c) => c.value === category)!;
  const [open, setOpen] = useState<string | null>(current.entries[0]!.id);

  const choose = (value: string) => {
    setCategory(value);
    setOpen(FAQ.find((c) => c.value === value)!.entries[0]!.id);
  };

  return (
    <div className="flex gap-6 p-6">
      <nav className="flex flex-col gap-1">
        {FAQ.map((c) => (
          <button
            key={c.value}
            type="button"
            aria-current={c.value === category ? "true" : undefined}
            className={cn("flex w-48 items-center justify-between rounded px-3 py-2 text-left text-sm hover:text-gray-500", c.value === category && "bg-gray-100")}
            onClick={() => choose(c.value)}
          >
            {c.label}
            {c.value === category && <Check className="h-4 w-4" />}
          </button>
        ))}
      </nav>
      <section className="flex-1 rounded-xl border bg-white p-6">
        <h2 className="mb-4 text-xl font-bold text-blue-900">{current.label}</h2>
        <div className="max-h-[600px] overflow-y-auto">
          {current.entries.map((entry) => {
            const expanded = open === entry.id;
            return (
              <div key={entry.id} className="border-b">
                <button
                  type="button"
                  aria-expanded={expanded}
                  className="flex w-full items-center justify-between py-3 text-left font-medium"
                  onClick={() => setOpen(expanded ? null : entry.id)}
                >
                  {entry.title}
                  <ChevronDown className={cn("h-4 w-4 transition-transform", expanded && "rotate-180")} />
                </button>
                {expanded && <p className="pb-3 text-sm text-muted-foreground">{entry.content}</p>}
              </div>
            );
          })}
        </div>
      </section>
    </div>
  );
}
