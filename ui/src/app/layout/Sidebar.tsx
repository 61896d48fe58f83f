import * as Tooltip from "@radix-ui/react-tooltip";
import { ChevronsLeft, ChevronsRight } from "lucide-react";
import { useLocation, useNavigate } from "react-router";

import { cn } from "@/lib/utils";
import { useNetwork } from "../network";
import { LOWER_ITEMS, UPPER_ITEMS, type SidebarItem } from "./sidebarItems";

function Tip({ text, show, children }: { text: string; show: boolean; children: React.ReactElement }) {
  if (!show) return children;
  return (
    <Tooltip.Root delayDuration={100}>
      <Tooltip.Trigger asChild>{children}</Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content side="right" sideOffset={8} className="z-50 rounded bg-gray-900 px-2 py-1 text-xs text-white">
          {text}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

export function Sidebar({ expanded, onToggle }: { expanded: boolean; onToggle: () => void }) {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const network = useNetwork();
  const offline = !network.isOnline || !network.isApiReachable;
  const offlineText =
    network.isOnline && !network.isApiReachable ? "Not available - server unreachable" : "Not available offline";

  const entry = (item: SidebarItem) => {
    const active = pathname === item.path;
    const disabled = offline && !item.availableOffline;
    const Icon = item.icon;
    return (
      <li key={item.path}>
        <Tip text={disabled ? offlineText : item.name} show={!expanded || disabled}>
          <button
            type="button"
            aria-label={item.name}
            aria-disabled={disabled}
            aria-current={active ? "page" : undefined}
            data-path={item.path}
            className={cn(
              "relative flex w-full items-center gap-3 rounded-md px-3 py-2 text-sm",
              active ? "bg-primary/10 font-semibold text-primary" : "hover:bg-accent",
              disabled && "cursor-not-allowed opacity-50 hover:bg-transparent",
              !expanded && "justify-center",
            )}
            onClick={() => {
              if (!disabled) navigate(item.path);
            }}
          >
            {active && expanded && <span className="absolute left-0 top-1.5 h-6 w-1 rounded-r bg-primary" />}
            <Icon className="h-5 w-5 shrink-0" />
            {expanded && <span>{item.name}</span>}
          </button>
        </Tip>
      </li>
    );
  };

  return (
    <Tooltip.Provider>
      <aside
        className="flex h-full shrink-0 flex-col border-r bg-background transition-[width]"
        style={{ width: expanded ? 240 : 68 }}
        data-expanded={expanded}
      >
        <div className="flex h-16 items-center justify-center px-3">
          {expanded ? (
            <img src="/Logo-03.svg" alt="Vantrell" className="h-8" />
          ) : (
            <img src="/Logo-01.svg" alt="VL" className="h-8" />
          )}
        </div>
        <nav className="flex flex-1 flex-col px-2">
          <ul className="flex flex-col gap-1">{UPPER_ITEMS.map(entry)}</ul>
          <hr className="my-3" />
          <ul className="flex flex-col gap-1">{LOWER_ITEMS.map(entry)}</ul>
        </nav>
        <div className="p-2">
          <Tip text="Expand sidebar" show={!expanded}>
            <button
              type="button"
              aria-label={expanded ? "Collapse" : "Expand sidebar"}
              className="flex w-full items-center justify-center gap-2 rounded-md px-3 py-2 text-sm hover:bg-accent"
              onClick={onToggle}
            >
              {expanded ? <ChevronsLeft className="h-4 w-4" /> : <ChevronsRight className="h-4 w-4" />}
              {expanded && <span>Collapse</span>}
            </button>
          </Tip>
        </div>
      </aside>
    </Tooltip.Provider>
  );
}
