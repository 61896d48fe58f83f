import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

// Joins class names, later Tailwind utilities overriding earlier ones.
export function cn(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}

// A name or label from the server as text: null and undefined become the empty text.
export function textOf(value: unknown): string {
  return value === null || value === undefined ? "" : String(value);
}
