import { createRoot } from "react-dom/client";

import { App } from "./app/App";
import { installDocumentGuards } from "./app/document";
import "./index.css";

installDocumentGuards();
createRoot(document.getElementById("root")!).render(<App />);
