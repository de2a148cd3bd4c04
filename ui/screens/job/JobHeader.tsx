import { useTranslate } from '../../core/use_translate';
import { JobActions } from './JobActions';
import { jobFacts, jobHeading } from './job_facts';
import { useJobValue } from './use_job';

export interface JobHeaderProps {
  jobId: string;
  /** The actions on a finished transcript: shown when there is one and nothing runs. */
  showActions: boolean;
  setupOpen: boolean;
  onToggleSetup(): void;
}

/** The job's name, file facts and actions; it reads only what it shows, so typing in the transcript leaves it alone. */
export function JobHeader({ jobId, showActions, setupOpen, onToggleSetup }: JobHeaderProps) {
  const heading = useJobValue(jobId, (job) => (job ? jobHeading(job) : ''));
  const title = useJobValue(jobId, (job) => job?.path || job?.name);
  const t = useTranslate();
  const facts = useJobValue(jobId, (job) => (job ? jobFacts(job, t) : ''));
  return (
    <header className="job-header">
      <div className="job-heading">
        <h1 id={`job-title-${jobId}`} className="job-title" title={title}>
          <bdi>{heading}</bdi>
        </h1>
        {facts && <p className="job-facts">{facts}</p>}
      </div>
      {showActions && <JobActions jobId={jobId} setupOpen={setupOpen} onToggleSetup={onToggleSetup} />}
    </header>
  );
}
